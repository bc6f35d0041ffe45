// The undo history's flat set of recorded pointers, checked against a standard set kept beside it.
#include "scenegraph/core/PointerSet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace TAVO::SG {
namespace {

// Random insertions and removals among a few objects lying side by side (so that their homes
// crowd, runs of taken slots wrap past the end and removals inside them must move later entries
// back): after every step each object is held exactly when the reference holds it, and the walk
// visits each held one once.
TEST(PointerSetTest, HoldsWhatTheReferenceHoldsThroughRandomInsertionsAndRemovals)
{
    for (const int distinct : {3, 40, 900}) {
        std::vector<long double> objects(static_cast<std::size_t>(distinct));
        std::mt19937 random(static_cast<unsigned>(distinct));
        PointerSet<long double> set;
        std::set<long double*> reference;
        for (int step = 0; step < 8000; ++step) {
            long double* item = &objects[random() % objects.size()];
            if (random() % 3 == 0)
                ASSERT_EQ(set.erase(item), reference.erase(item)) << distinct << " step " << step;
            else
                ASSERT_EQ(set.insert(item), reference.insert(item).second) << distinct << " step " << step;
            ASSERT_EQ(set.size(), reference.size()) << distinct << " step " << step;
            if (distinct > 40 && step % 101 != 0)
                continue;
            for (long double& object : objects)
                ASSERT_EQ(set.contains(&object), reference.count(&object) != 0) << distinct << " step " << step;
            std::set<long double*> walked;
            for (long double* held : set)
                EXPECT_TRUE(walked.insert(held).second) << "visited twice";
            EXPECT_EQ(walked, reference) << distinct << " step " << step;
        }
    }
}

TEST(PointerSetTest, AMovedFromSetIsEmptyAndTakesEntriesAgain)
{
    int a = 0, b = 0;
    PointerSet<int> set;
    EXPECT_EQ(set.erase(&a), 0u);
    EXPECT_FALSE(set.contains(&a));
    EXPECT_TRUE(set.begin() == set.end());
    set.insert(&a);
    set.insert(&b);
    PointerSet<int> taken = std::move(set);
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains(&a));
    EXPECT_TRUE(set.begin() == set.end());
    EXPECT_TRUE(set.insert(&b));
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(taken.contains(&a) && taken.contains(&b));
}

} // namespace
} // namespace TAVO::SG
