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

// Maps filled side by side on one thread, mostly with the shared names of one "node class" in its
// order (so that they follow the thread's remembered run), but parting from it, filing a name
// again, filing a name of their own, being cleared and being copied over each other: each walks as
// the ordered map of its own filings does after every step.
TEST(AttributeMapTest, MapsThatFileTheSameSharedNamesInTurnEachKeepTheirOwnOrder)
{
    static constexpr const char* ClassNames[] = {"Name", "Self", "ForceUpdate", "Frame", "InVal", "Weight",
                                                 "AnimLayer", "ControlPoints", "Mute", "OutVal", "Parent", "A",
                                                 "ForceUpdateOutput", "TemplateName"};
    static constexpr const char* OtherNames[] = {"Zeta", "Alpha", "Frame2", "M", ""};
    constexpr std::size_t MapCount = 3;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        std::vector<AttributeMap> maps(MapCount);
        std::vector<std::map<std::string, std::shared_ptr<SGBaseAttribute>>> references(MapCount);
        std::vector<std::size_t> next(MapCount, 0); // where each map is in the class's order
        const auto file = [&](std::size_t m, AttributeName name) {
            auto attribute = MakeAttribute(name.str());
            references[m][name.str()] = attribute;
            maps[m][std::move(name)] = attribute;
        };
        for (int op = 0; op < 200; ++op) {
            const std::size_t m = random() % MapCount;
            const unsigned kind = random() % 20;
            if (kind < 13) {
                file(m, AttributeName::Fixed(ClassNames[next[m]++ % std::size(ClassNames)]));
            } else if (kind < 15) {
                file(m, AttributeName::Fixed(OtherNames[random() % std::size(OtherNames)]));
            } else if (kind == 15) {
                file(m, AttributeName::Fixed(ClassNames[random() % std::size(ClassNames)]));
            } else if (kind == 16) {
                file(m, AttributeName(std::string(ClassNames[random() % std::size(ClassNames)])));
            } else if (kind == 17) {
                maps[m].clear();
                references[m].clear();
                next[m] = 0;
            } else {
                const std::size_t from = random() % MapCount;
                maps[m] = maps[from];
                references[m] = references[from];
                next[m] = next[from];
            }
            for (std::size_t k = 0; k < MapCount; ++k) {
                ASSERT_EQ(maps[k].size(), references[k].size()) << "seed " << seed << " step " << op;
                auto expected = references[k].begin();
                for (const auto& [name, attribute] : maps[k]) {
                    ASSERT_EQ(name, expected->first) << "seed " << seed << " step " << op << " map " << k;
                    ASSERT_EQ(attribute, expected->second) << "seed " << seed << " step " << op << " map " << k;
                    ++expected;
                }
                for (const auto& [name, attribute] : references[k])
                    ASSERT_EQ(maps[k].at(name), attribute) << name;
            }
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

// A node remembers C-string look-ups in 64 slots chosen by the text's address, two per address:
// with hundreds of texts most slots are shared, and each must still answer only for its own text.
TEST_F(SceneGraphTest, ManyCStringNamesSharingTheSlotsEachFindTheirOwnAttribute)
{
    CountingNode node;
    std::vector<std::string> filed;
    for (int i = 0; i < 300; ++i)
        filed.push_back("Filed" + std::to_string(i));
    for (const std::string& name : filed)
        node.AddDoubleAttribute(name, Input, FromInputs, true, 0.0);
    // Texts at their own addresses: the filed names, and unfiled ones that share slots with them.
    std::vector<std::string> asked = filed;
    for (int i = 0; i < 100; ++i)
        asked.push_back("Absent" + std::to_string(i));
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, asked.size() - 1);
    for (int round = 0; round < 6000; ++round) {
        const std::string& name = asked[pick(random)];
        ASSERT_EQ(node.GetAttribute(name.c_str()), node.GetAttribute(name)) << name << " in round " << round;
    }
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
