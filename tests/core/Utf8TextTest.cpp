// Names from files: well-formed UTF-8 is recognised exactly, and each format's rule decodes the rest.
#include "core/text/Utf8Text.h"

#include <gtest/gtest.h>

namespace TAVO::Testing {

using namespace Text;

TEST(Utf8Text, WellFormedSequencesAreTheStandardsOnly)
{
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"Hips", true},
        {"Caf\xC3\xA9", true},                 // é
        {"\xE2\x82\xAC", true},                // €
        {"\xF0\x9F\x98\x80", true},            // U+1F600
        {"\xF4\x8F\xBF\xBF", true},            // U+10FFFF
        {"Caf\xE9", false},                    // Latin-1 é
        {"\xC0\xAF", false},                   // overlong "/"
        {"\xE0\x80\xAF", false},               // overlong, three bytes
        {"\xED\xA0\x80", false},               // surrogate U+D800
        {"\xF4\x90\x80\x80", false},           // above U+10FFFF
        {"\xE2\x82", false},                   // cut at the end
        {"\x80", false},                       // stray continuation
        {"abcdefgh\xFFijklmnop", false},       // inside the eight-byte run
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsValidUtf8(text), valid) << testing::PrintToString(text);
    EXPECT_EQ(FirstInvalidUtf8("abcdefgh\xFFijk"), 8u);
}

TEST(Utf8Text, EachRuleDecodesWhatIsNotUtf8AndKeepsWhatIs)
{
    struct Case {
        std::string text;
        NameEncoding rule;
        std::string decoded;
    };
    const Case cases[] = {
        {"Caf\xC3\xA9", NameEncoding::Utf8OrLatin1, "Caf\xC3\xA9"},
        {"Caf\xE9", NameEncoding::Utf8OrLatin1, "Caf\xC3\xA9"},
        {"Caf\xE9", NameEncoding::Utf8, "Caf\xEF\xBF\xBD"},
        {"a\xE2\x82" "b", NameEncoding::Utf8, "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
        {"\xFF\xFE", NameEncoding::Utf8OrLatin1, "\xC3\xBF\xC3\xBE"},
    };
    for (const Case& c : cases) {
        const std::string decoded = DecodeName(c.text, c.rule);
        EXPECT_EQ(decoded, c.decoded) << testing::PrintToString(c.text);
        EXPECT_TRUE(IsValidUtf8(decoded));
    }
    // A prefix never cuts a character.
    EXPECT_EQ(Utf8Prefix("ab\xE2\x82\xAC", 4), "ab");
    EXPECT_EQ(Utf8Prefix("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
}

} // namespace TAVO::Testing
