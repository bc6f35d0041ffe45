// An attribute's name: shared when given as a literal, its own std::string otherwise, the same name
// either way, and archived as the very bytes of the std::string it stands for.
#include "scenegraph/attributes/AttributeArchive.h"
#include "scenegraph/core/SGBaseNode.h"

#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace TAVO::Testing {

using namespace SG;
namespace {

// Shared and own forms of texts on both sides of std::string's inline room (15 characters).
struct NameCase {
    const char* Text; // a literal: may be shared
    bool Shared;
};

std::vector<NameCase> Cases()
{
    std::vector<NameCase> cases;
    for (const char* text : {"", "V", "FifteenLetters.", "SixteenLettersAB", "AnAttributeNameFarPastTheInlineRoom"}) {
        cases.push_back({text, true});
        cases.push_back({text, false});
    }
    return cases;
}

AttributeName Make(const NameCase& c)
{
    return c.Shared ? AttributeName::Fixed(c.Text) : AttributeName(std::string(c.Text));
}

TEST(AttributeName, EveryCopyMoveAndAssignmentKeepsTheTextAndItsForm)
{
    for (const NameCase& from : Cases()) {
        for (const NameCase& to : Cases()) {
            const std::string expected = to.Text;
            const std::string label = std::string(from.Text) + (from.Shared ? " (shared)" : "") + " -> "
                + expected + (to.Shared ? " (shared)" : "");
            AttributeName name = Make(from);
            name = Make(to);
            EXPECT_EQ(name, expected) << label;
            EXPECT_EQ(name.size(), expected.size()) << label;
            EXPECT_STREQ(name.c_str(), to.Text) << label;

            const AttributeName source = Make(to);
            const AttributeName copy(source);
            EXPECT_EQ(copy, expected) << label;
            EXPECT_EQ(copy.IsShared(), to.Shared) << label;
            if (to.Shared)
                EXPECT_EQ(copy.data(), source.data()) << label; // the one text, not a copy of it
            AttributeName assigned = Make(from);
            assigned = copy;
            EXPECT_EQ(assigned, expected) << label;
            // A shared name assigned its own text stays shared.
            const bool keptShared = from.Shared && std::string(from.Text) == expected;
            EXPECT_EQ(assigned.IsShared(), to.Shared || keptShared) << label;

            AttributeName moved(std::move(assigned));
            EXPECT_EQ(moved, expected) << label;
            AttributeName target = Make(from);
            target = std::move(moved);
            EXPECT_EQ(target, expected) << label;
            EXPECT_EQ(std::string(target), expected) << label;

            // A name is its text, whichever form either side has.
            EXPECT_EQ(Make(from) == Make(to), std::string(from.Text) == expected) << label;
            EXPECT_EQ(Make(from) < Make(to), std::string(from.Text) < expected) << label;
        }
    }
}

TEST(AttributeName, AssigningTheTextItHoldsKeepsTheSharedText)
{
    AttributeName name = AttributeName::Fixed("SixteenLettersAB");
    const char* shared = name.data();
    name = std::string("SixteenLettersAB");
    EXPECT_TRUE(name.IsShared());
    EXPECT_EQ(name.data(), shared);
    name = "Other";
    EXPECT_FALSE(name.IsShared());
    EXPECT_EQ(name, "Other");
}

TEST(AttributeName, ACharacterArrayWhoseTextChangedGivesItsNewText)
{
    // The same address with another text: the name made before keeps its own.
    static char buffer[] = "FirstNameOfTheBuffer";
    const AttributeName first(buffer);
    std::memcpy(buffer, "OtherNameOfTheBuffer", sizeof buffer);
    const AttributeName second(buffer);
    EXPECT_EQ(first, "FirstNameOfTheBuffer");
    EXPECT_EQ(second, "OtherNameOfTheBuffer");
    std::memcpy(buffer, "FirstName", sizeof "FirstName"); // shorter, at the same address
    EXPECT_EQ(AttributeName(buffer), "FirstName");
}

TEST(AttributeName, ArchivesAsTheBytesOfTheSameStdStringAndReadsBackIntoEitherForm)
{
    for (const NameCase& c : Cases()) {
        const std::string plain = c.Text;
        EXPECT_EQ(ToArchiveBytes(Make(c)), ToArchiveBytes(plain)) << plain;
        for (const NameCase& held : Cases()) {
            AttributeName read = Make(held);
            FromArchiveBytes(ToArchiveBytes(plain), read);
            EXPECT_EQ(read, plain) << held.Text << " <- " << plain;
            // Reading the text a shared name holds keeps it shared (undo reads every block back).
            if (held.Shared && plain == held.Text)
                EXPECT_TRUE(read.IsShared()) << plain;
        }
    }
}

class NamedNode : public SGBaseNode {
public:
    NamedNode()
        : SGBaseNode(nullptr)
    {
        Long.Add(*this, Input, FromInputs, true, 1.0);
        AddBoolAttribute("AnotherNameFarPastTheRoom", Output, NeverDirty, true, true);
        AddDoubleAttribute(std::string("ANameMadeAtRunTimeOfSomeLength"), Input, FromInputs, true, 2.0);
        Long.Settle(*this);
    }
    int GetType() override { return 0; }
    void Compute() override {}
    void ReadInputs() override {}
    void WriteOutputs() override {}

    AttributeHandle<double> Long{"ALongNameThatAHandleGives"};
};

TEST(AttributeName, TheAttributesOfANodeClassShareTheirLiteralNamesInBlocksAndMap)
{
    NamedNode a;
    NamedNode b;
    for (const char* name : {"ALongNameThatAHandleGives", "AnotherNameFarPastTheRoom", "Name", "Self"}) {
        SGBaseAttribute* first = a.GetAttribute(name);
        SGBaseAttribute* second = b.GetAttribute(name);
        ASSERT_NE(first, nullptr) << name;
        ASSERT_NE(second, nullptr) << name;
        EXPECT_EQ(first->GetName(), name);
        EXPECT_TRUE(first->GetAttributeName().IsShared()) << name;
        EXPECT_EQ(first->GetAttributeName().data(), second->GetAttributeName().data()) << name;
        EXPECT_EQ(first->GetInfo().Name.data(), first->GetCommittedInfo().Name.data()) << name;
    }
    for (const auto& [key, attribute] : a.GetAttributes()) {
        // The key of a shared name is the block's text itself.
        if (attribute->GetAttributeName().IsShared())
            EXPECT_EQ(key.data(), attribute->GetAttributeName().data()) << key;
    }

    // A name made at run time is the attribute's own, and files in the same order.
    SGBaseAttribute* made = a.GetAttribute("ANameMadeAtRunTimeOfSomeLength");
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->GetAttributeName().IsShared());
    std::vector<std::string> order;
    for (const auto& [key, attribute] : a.GetAttributes())
        order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{"ALongNameThatAHandleGives", "ANameMadeAtRunTimeOfSomeLength",
                                               "AnotherNameFarPastTheRoom", "ForceUpdate", "Name", "Self"}));
    EXPECT_EQ(a.Long.Find(a), a.GetAttributeAs<double>("ALongNameThatAHandleGives"));
}

} // namespace
} // namespace TAVO::Testing
