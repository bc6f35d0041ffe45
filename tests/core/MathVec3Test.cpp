#include "core/math/MathTypes.h"

#include <gtest/gtest.h>

using namespace TAVO::Math;

TEST(MathVec3, DefaultsAndArithmetic)
{
    EXPECT_TRUE(Vec3().Equals(Vec3(0, 0, 0)));
    EXPECT_TRUE(Quaternion().Equals(Quaternion(0, 0, 0, 1)));
    EXPECT_TRUE(Vec3(1, 2, 3).Cross(Vec3(4, 5, 6)).Equals(Vec3(-3, 6, -3)));
    EXPECT_DOUBLE_EQ(Vec3(1, 2, 3).Dot(Vec3(4, 5, 6)), 32.0);
}
