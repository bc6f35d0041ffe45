#include "core/Globals.h"

#include <gtest/gtest.h>

TEST(Globals, HardwareThreadCountIsAtLeastOne)
{
    EXPECT_GE(TAVO::HardwareThreadCount, 1);
}

TEST(Globals, SceneMutexesAreDistinctAndLockable)
{
    std::scoped_lock both(TAVO::GlobalSceneMutex, TAVO::GlobalSceneGraphMutex);
    EXPECT_NE(static_cast<void*>(&TAVO::GlobalSceneMutex), static_cast<void*>(&TAVO::GlobalSceneGraphMutex));
}
