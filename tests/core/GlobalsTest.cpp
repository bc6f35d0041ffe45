/*
 * Checks that the thread counts are usable as divisors and pool sizes, follow the processors the
 * calling thread may run on, and that the two scene locks are separate objects.
 */
#include "core/Globals.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

TEST(Globals, HardwareThreadCountIsAtLeastOne)
{
    EXPECT_GE(TAVO::HardwareThreadCount, 1);
}

#if defined(__linux__)
// A thread allowed on one processor counts one, however many the machine has.
TEST(Globals, UsableThreadsFollowTheAffinityMask)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    int first = 0;
    // Processor 0 may be outside the allowed set, so the first permitted one is searched for.
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const int count = TAVO::UsableThreadCount();
    // Restored before the count is checked, so later tests keep their processors.
    ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(TAVO::UsableThreadCount(), CPU_COUNT(&before));
}
#endif

TEST(Globals, SceneMutexesAreDistinctAndLockable)
{
    std::scoped_lock both(TAVO::GlobalSceneMutex, TAVO::GlobalSceneGraphMutex);
    EXPECT_NE(static_cast<void*>(&TAVO::GlobalSceneMutex), static_cast<void*>(&TAVO::GlobalSceneGraphMutex));
}
