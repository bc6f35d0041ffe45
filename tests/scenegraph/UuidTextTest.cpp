// The text of a connection end: held inside the object up to its inline room, on the heap past it,
// and archived as the very bytes of the std::string it stands for.
#include "scenegraph/attributes/AttributeArchive.h"

#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace TAVO::Testing {

using namespace SG;
namespace {

// Lengths on both sides of the inline room (40) and of a UUID's text (36).
std::vector<std::string> Texts()
{
    // The archive test picks entries 3 (36 characters) and 6 (90 characters) by position, so a new
    // length belongs at the end of this list.
    return {"", "D1", "0123456789ABCDE", "6F1C2A3B-0000-4D5E-8F90-1A2B3C4D5E6F",
            std::string(40, 'x'), std::string(41, 'y'), std::string(90, 'z')};
}

TEST(UuidText, EveryAssignmentBetweenInlineAndHeapTextsKeepsTheText)
{
    // Seven texts give 49 ordered pairs, so each kind of change is made in both directions: inline
    // to inline, inline to heap, heap to inline and heap to heap.
    for (const std::string& from : Texts()) {
        for (const std::string& to : Texts()) {
            UuidText text(from);
            text = to;
            EXPECT_EQ(text, to) << from.size() << " -> " << to.size();
            EXPECT_EQ(text.size(), to.size());

            const UuidText copy(text);
            EXPECT_EQ(copy, to);
            // Starts from the old text, so the copy assignment has something to replace, unlike
            // the copy construction above.
            UuidText assigned(from);
            assigned = copy;
            EXPECT_EQ(assigned, to);

            UuidText moved(std::move(assigned));
            EXPECT_EQ(moved, to);
            // A moved-from text must be empty whether it was inline or on the heap. That is
            // stricter than std::string, whose moved-from content is unspecified.
            EXPECT_TRUE(assigned.empty());
            UuidText target(from);
            target = std::move(moved);
            EXPECT_EQ(target, to);
            EXPECT_EQ(std::string(target), to);
        }
    }
}

TEST(UuidText, ATextAssignedFromAPartOfItselfKeepsThatPart)
{
    for (const std::string& full : Texts()) {
        // For 90 characters the second start is 30, which leaves 60 and stays on the heap. For 41
        // it is 13, which leaves 28 and so moves a heap text into the inline room.
        for (std::size_t from : {std::size_t{0}, full.size() / 3}) {
            UuidText text(full);
            const std::string expected = full.substr(from);
            // The view points into the text's own storage, so the assignment must not release or
            // overwrite those bytes before it has copied them.
            text = text.view().substr(from);
            EXPECT_EQ(text, expected) << full.size() << " from " << from;
        }
    }
}

TEST(UuidText, AUuidIsWrittenAsItsTextInPlace)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("{6f1c2a3b-0000-4d5e-8f90-1a2b3c4d5e6f}"));
    // Begins with a heap text, so writing the 36 characters also has to replace a longer one.
    UuidText text(std::string(90, 'z'));
    text.AssignUuid(uuid);
    EXPECT_EQ(text, QUuidToString(uuid));
    // A null QUuid becomes 36 characters of zeros and dashes, not an empty text.
    EXPECT_EQ(UuidText(QUuid()), "00000000-0000-0000-0000-000000000000");
}

TEST(UuidText, ArchivesAsTheBytesOfTheSameStdString)
{
    for (const std::string& plain : Texts()) {
        const UuidText text(plain);
        EXPECT_EQ(ToArchiveBytes(text), ToArchiveBytes(plain)) << plain.size();
        // The old content shows that reading replaces the text, also when the archived string is
        // empty.
        UuidText read("stale");
        FromArchiveBytes(ToArchiveBytes(plain), read);
        EXPECT_EQ(read, plain);
    }
    // In a vector, too, the elements must add no bytes of their own, with one inline and one heap
    // text side by side.
    const std::vector<UuidText> list{UuidText(Texts()[3]), UuidText(Texts()[6])};
    const std::vector<std::string> plainList{Texts()[3], Texts()[6]};
    EXPECT_EQ(ToArchiveBytes(list), ToArchiveBytes(plainList));
}

} // namespace
} // namespace TAVO::Testing
