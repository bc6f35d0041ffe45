// A node's flat map of attributes by name, checked against the ordered standard map it must match
// (its walk order is the order of the scene file and the store points), and a node's remembered
// look-ups by C-string name while its map moves entries.
#include "scenegraph/core/AttributeMap.h"

#include "tests/scenegraph/SceneGraphFixture.h"

#include "scenegraph/attributes/SGAttribute.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace TAVO::SG {
namespace {

std::shared_ptr<SGBaseAttribute> MakeAttribute(const std::string& name)
{
    return std::make_shared<SGAttribute<int>>(name, Input, FromInputs, nullptr, false, 0);
}

// Names that sort differently by length, case, bytes above 127 and shared prefixes, filed in
// random orders with repeats: the walk gives std::map's order, each name finds what was filed last
// under it, and the map built at once from the same sequence is the same.
TEST(AttributeMapTest, FilesAndWalksAsTheOrderedMapDoesWhateverTheOrderOfFiling)
{
    const std::vector<std::string> names = {"",        "A",       "a",        "Z",   "Name",  "Name2", "NameA",
                                            "name",    "Self",    "\xC3\xA9t\xC3\xA9", "ab", "abc",   "aB",
                                            "InVal",   "OutVal",  "Weight",   "Frame", "LongerThanFifteenBytes",
                                            "LongerThanFifteenBytesToo"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        AttributeMap map;
        std::map<std::string, std::shared_ptr<SGBaseAttribute>> reference;
        std::vector<AttributeMap::value_type> sequence;
        const int filings = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < filings; ++i) {
            const std::string& name = names[random() % names.size()];
            auto attribute = MakeAttribute(name);
            map[name] = attribute;
            reference[name] = attribute;
            sequence.emplace_back(name, attribute);
        }
        ASSERT_EQ(map.size(), reference.size()) << "seed " << seed;
        auto expected = reference.begin();
        for (const auto& [name, attribute] : map) {
            EXPECT_EQ(name, expected->first) << "seed " << seed;
            EXPECT_EQ(attribute, expected->second) << "seed " << seed;
            ++expected;
        }
        for (const std::string& name : names) {
            const auto found = reference.find(name);
            EXPECT_EQ(map.count(name), reference.count(name)) << name;
            if (found == reference.end()) {
                EXPECT_TRUE(map.find(name) == map.end()) << name;
                EXPECT_THROW(map.at(name), std::out_of_range) << name;
            } else {
                EXPECT_EQ(map.at(name), found->second) << name;
            }
        }
        const AttributeMap atOnce = AttributeMap::FromEntries(sequence);
        ASSERT_EQ(atOnce.size(), map.size()) << "seed " << seed;
        auto filed = map.begin();
        for (const auto& [name, attribute] : atOnce) {
            EXPECT_EQ(name, filed->first) << "seed " << seed;
            EXPECT_EQ(attribute, filed->second) << "seed " << seed;
            ++filed;
        }
    }
}

} // namespace
} // namespace TAVO::SG

namespace TAVO::Testing {
namespace {

// A node's look-up by C-string name remembers where it found each name; filing names before the
// found one (which moves it within the array) and enough names to move the whole array must never
// give an answer other than the look-up by string.
TEST_F(SceneGraphTest, ALookUpByCStringNameFollowsItsAttributeWhileTheMapMovesIt)
{
    CountingNode node;
    const char* const asked[] = {"In", "Out", "Name", "Self", "ForceUpdate", "Zeta", "Alpha"};
    const auto check = [&](const std::string& after) {
        for (const char* name : asked)
            EXPECT_EQ(node.GetAttribute(name), node.GetAttribute(std::string(name))) << name << " after " << after;
    };
    check("nothing");
    node.AddDoubleAttribute("Zeta", Input, FromInputs, true, 0.0);
    check("Zeta");
    for (int i = 0; i < 60; ++i) {
        // Names that sort before every asked one, so each filing moves them all.
        const std::string name = "!" + std::to_string(100 + i);
        node.AddDoubleAttribute(name, Input, FromInputs, true, 0.0);
        check(name);
    }
    node.AddDoubleAttribute("Alpha", Input, FromInputs, true, 0.0);
    check("Alpha");
    // A replaced attribute is the answer from then on.
    SGBaseAttribute* oldIn = node.GetAttribute("In");
    node.AddDoubleAttribute("In", Input, FromInputs, true, 5.0);
    EXPECT_NE(node.GetAttribute("In"), oldIn);
    check("In replaced");
}

// Where a name was found in one node is tried first in the next; nodes that filed the same names
// in other orders, or lack one, must still each answer with their own.
TEST_F(SceneGraphTest, ALookUpByCStringNameAnswersForItsOwnNodeWhateverTheOrderOthersFiledIn)
{
    CountingNode first, second, third;
    first.AddDoubleAttribute("X", Input, FromInputs, true, 0.0);
    first.AddDoubleAttribute("Y", Input, FromInputs, true, 0.0);
    second.AddDoubleAttribute("Y", Input, FromInputs, true, 0.0);
    second.AddDoubleAttribute("X", Input, FromInputs, true, 0.0);
    third.AddDoubleAttribute("Y", Input, FromInputs, true, 0.0);
    for (int round = 0; round < 3; ++round) {
        for (CountingNode* node : {&first, &second, &third, &second, &first}) {
            for (const char* name : {"X", "Y", "In"})
                EXPECT_EQ(node->GetAttribute(name), node->GetAttribute(std::string(name))) << name << " round " << round;
        }
    }
    EXPECT_EQ(third.GetAttribute("X"), nullptr);
}

} // namespace
} // namespace TAVO::Testing
