// The flat registry of attributes by UUID, checked against a standard map kept beside it.
#include "scenegraph/core/AttributeTable.h"

#include "scenegraph/attributes/SGAttribute.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

namespace TAVO::SG {
namespace {

std::shared_ptr<SGBaseAttribute> MakeAttribute(int value)
{
    return std::make_shared<SGAttribute<int>>("A", Input, FromInputs, nullptr, false, value);
}

// Random insertions, replacements and removals from a small set of UUIDs, so that runs of taken
// slots form, grow past the end of the table and wrap, and removals inside them must move later
// entries up: after every step each UUID finds exactly what the reference holds, and the walk
// visits each entry once.
TEST(AttributeTableTest, FindsWhatWasFiledLastThroughRandomInsertionsAndRemovals)
{
    for (const int distinct : {5, 40, 700}) {
        std::mt19937 random(static_cast<unsigned>(distinct));
        std::vector<QUuid> uuids;
        for (int i = 0; i < distinct; ++i)
            uuids.push_back(QUuid::createUuid());
        AttributeTable table;
        std::map<QUuid, std::shared_ptr<SGBaseAttribute>> reference;
        for (int step = 0; step < 6000; ++step) {
            const QUuid& uuid = uuids[random() % uuids.size()];
            if (random() % 3 == 0) {
                EXPECT_EQ(table.erase(uuid), reference.erase(uuid)) << distinct << " step " << step;
            } else {
                auto attribute = MakeAttribute(step);
                table.InsertOrAssign(uuid, attribute);
                reference[uuid] = attribute;
            }
            ASSERT_EQ(table.size(), reference.size()) << distinct << " step " << step;
            if (distinct > 40 && step % 97 != 0)
                continue;
            for (const QUuid& any : uuids) {
                const auto found = table.find(any);
                const auto expected = reference.find(any);
                if (expected == reference.end()) {
                    ASSERT_TRUE(found == table.end()) << distinct << " step " << step;
                } else {
                    ASSERT_FALSE(found == table.end()) << distinct << " step " << step;
                    EXPECT_EQ(found->first, any);
                    EXPECT_EQ(found->second, expected->second) << distinct << " step " << step;
                }
            }
            std::set<QUuid> walked;
            for (const auto& [uuid, attribute] : table) {
                EXPECT_TRUE(walked.insert(uuid).second) << "visited twice";
                EXPECT_EQ(attribute, reference.at(uuid));
            }
            EXPECT_EQ(walked.size(), reference.size());
        }
    }
}

TEST(AttributeTableTest, AnEmptiedTableFindsNothingAndTakesEntriesAgain)
{
    AttributeTable table;
    const QUuid uuid = QUuid::createUuid();
    EXPECT_TRUE(table.find(uuid) == table.end());
    EXPECT_EQ(table.erase(uuid), 0u);
    EXPECT_TRUE(table.begin() == table.end());
    auto attribute = MakeAttribute(1);
    table.InsertOrAssign(uuid, attribute);
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(table.find(uuid) == table.end());
    EXPECT_TRUE(table.begin() == table.end());
    EXPECT_EQ(attribute.use_count(), 1) << "the emptied table still holds the attribute";
    table.InsertOrAssign(uuid, attribute);
    EXPECT_EQ(table.find(uuid)->second, attribute);
}

} // namespace
} // namespace TAVO::SG
