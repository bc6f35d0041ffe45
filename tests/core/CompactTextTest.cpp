// A face record's text: every text reads back as the std::string it was made from, whether it lives
// inside the object or in a shared block, through copies, moves, stores and the archive.
#include "core/archive/ValueArchive.h"
#include "core/objectmodel/records/CompactText.h"
#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace TAVO::Testing {

using SceneObj::CompactText;

namespace {

// Texts either side of the inline room, and bytes a size-less reading would cut or misread.
std::vector<std::pair<const char*, std::string>> TextCases()
{
    return {
        {"empty", ""},
        {"one byte", "M"},
        {"a short name", "Skin"},
        {"one past a std::string's own room", "DefaultMaterial!"},
        {"the most held inline", std::string(CompactText::InlineCapacity, 'a')},
        {"one byte too long for inline", std::string(CompactText::InlineCapacity + 1, 'b')},
        {"long", std::string(300, 'c') + "end"},
        {"a zero byte inside", std::string("Ma\0t", 4)},
        {"a zero byte inside a long text", std::string(40, 'd') + std::string("\0e", 2)},
        {"UTF-8 across the inline end", std::string(CompactText::InlineCapacity - 1, 'f') + "\xC3\xA4"},
    };
}

void ExpectReadsAs(const CompactText& text, const std::string& expected, const char* what)
{
    EXPECT_EQ(text.size(), expected.size()) << what;
    EXPECT_EQ(text.empty(), expected.empty()) << what;
    EXPECT_EQ(text.view(), expected) << what;
    EXPECT_EQ(static_cast<std::string>(text), expected) << what;
    EXPECT_TRUE(text == expected) << what;
    EXPECT_TRUE(text == std::string_view(expected)) << what;
    EXPECT_TRUE(text == CompactText(expected)) << what;
}

} // namespace

TEST(CompactText, CopiesMovesAndStoresReadAsTheTextMade)
{
    for (const auto& [what, expected] : TextCases()) {
        const CompactText made(expected);
        ExpectReadsAs(made, expected, what);

        CompactText copy(made);
        ExpectReadsAs(copy, expected, what);
        {
            const CompactText shortLived(copy); // a shared block outlives the copies that go
        }
        CompactText moved(std::move(copy));
        ExpectReadsAs(moved, expected, what);
        ExpectReadsAs(copy, "", what); // a moved-from text is empty

        // Stores over texts of every kind, and over the text itself.
        for (const auto& [overWhat, over] : TextCases()) {
            CompactText target(over);
            target = made;
            ExpectReadsAs(target, expected, what);
            CompactText source(over);
            target = std::move(source);
            ExpectReadsAs(target, over, overWhat);
            target = std::string(expected);
            ExpectReadsAs(target, expected, what);
        }
        CompactText self(expected);
        const CompactText& alias = self;
        self = alias;
        ExpectReadsAs(self, expected, what);
        ExpectReadsAs(made, expected, what);
    }
}

TEST(CompactText, EqualOnlyToTheSameBytes)
{
    const auto cases = TextCases();
    for (const auto& [what, text] : cases) {
        for (const auto& [otherWhat, other] : cases) {
            const bool same = text == other;
            EXPECT_EQ(CompactText(text) == CompactText(other), same) << what << " / " << otherWhat;
            EXPECT_EQ(CompactText(text) == other, same) << what << " / " << otherWhat;
            EXPECT_EQ(other == CompactText(text), same) << what << " / " << otherWhat;
        }
    }
    EXPECT_TRUE(CompactText("Skin") == "Skin");
    EXPECT_FALSE(CompactText("Skin") == "Ski");
    std::ostringstream printed;
    printed << CompactText(std::string(40, 'p'));
    EXPECT_EQ(printed.str(), std::string(40, 'p'));
}

// Undo records and node snapshots hold faces in this archive form: it must stay the bytes a
// std::string gave, or archives written before would no longer read.
TEST(CompactText, ArchiveBytesAreThoseOfAString)
{
    for (const auto& [what, text] : TextCases()) {
        const std::string stringBytes = ToArchiveBytes(text);
        EXPECT_EQ(ToArchiveBytes(CompactText(text)), stringBytes) << what;
        CompactText read(std::string(50, 'x')); // a block, replaced by what is read
        FromArchiveBytes(stringBytes, read);
        EXPECT_EQ(read.view(), text) << what;
    }
}

} // namespace TAVO::Testing
