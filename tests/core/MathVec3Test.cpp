/*
 * Checks Vec3 arithmetic, its row-vector products with matrices, and its use as a rotation vector
 * or as swing and twist angles. Most cases are small literals with known answers. The rotation
 * tests also turn the resulting quaternion into a matrix and apply it to a vector, so a wrong
 * convention shows up as a wrong direction. Degenerate input such as zero length, NaN, a zero
 * divisor or opposite directions has a fixed result that callers can rely on.
 */
#include "core/math/MathTypes.h"
#include "MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

using namespace TAVO::Math;
using TAVO::Testing::QuaternionsNear;
using TAVO::Testing::VectorsNear;

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(MathVec3, DefaultsAccessAndArithmetic)
{
    EXPECT_TRUE(Vec3().Equals(Vec3(0, 0, 0)));
    Vec3 v(1, 2, 3);
    // At returns a writable reference, and index 2 is z.
    v.At(2) = 7;
    EXPECT_EQ(v.At(0), 1.0);
    EXPECT_EQ(v.z, 7.0);
    EXPECT_TRUE(Vec3(1, 2, 3).Cross(Vec3(4, 5, 6)).Equals(Vec3(-3, 6, -3)));
    EXPECT_DOUBLE_EQ(Vec3(1, 2, 3).Dot(Vec3(4, 5, 6)), 32.0);
    EXPECT_TRUE(Vec3(1, 2, 3).MultiplyComponents(Vec3(2, 3, 4)).Equals(Vec3(2, 6, 12)));

    // Non-InPlace operations leave their operands alone.
    const Vec3 a(1, 2, 3);
    const Vec3 sum = a.Add(Vec3(1, 1, 1));
    EXPECT_TRUE(a.Equals(Vec3(1, 2, 3)));
    EXPECT_TRUE(sum.Equals(Vec3(2, 3, 4)));
    Vec3 b = a;
    // The chain works only because each call returns the vector itself: (2, 3, 4), then (4, 6, 8),
    // then zero. If copies were returned, b would stop at (2, 3, 4).
    b.AddInPlace(Vec3(1, 1, 1)).ScaleInPlace(2).SubtractInPlace(Vec3(4, 6, 8));
    EXPECT_TRUE(b.Equals(Vec3(0, 0, 0)));
}

TEST(MathVec3, EqualityToleranceAndNaN)
{
    // The tolerance lies between 0.9e-6 and 1.1e-6 per component, tighter than the roughly 1e-5 of
    // Mat4x4.
    EXPECT_TRUE(Vec3(1, 2, 3).Equals(Vec3(1 + 0.9e-6, 2, 3)));
    EXPECT_TRUE(Vec3(1, 2, 3).NotEquals(Vec3(1, 2, 3 + 1.1e-6)));
    // A NaN never equals anything, itself included, so a later write always goes through.
    EXPECT_FALSE(Vec3(NaN, 0, 0).Equals(Vec3(NaN, 0, 0)));
    EXPECT_TRUE(Vec3(NaN, 0, 0).NotEquals(Vec3(0, 0, 0)));
    EXPECT_TRUE(Vec3(0, 0, 0).NotEquals(Vec3(0, 0, NaN)));
    EXPECT_TRUE(Quaternion(0, 0, 0, NaN).NotEquals(Quaternion(0, 0, 0, NaN)));
}

TEST(MathVec3, DivideByZeroKeepsTheVector)
{
    // A zero divisor leaves the vector as it was, unlike Quaternion::Divide, which gives
    // infinities.
    EXPECT_TRUE(Vec3(1, 2, 3).Divide(0).Equals(Vec3(1, 2, 3)));
    Vec3 v(1, 2, 3);
    v.DivideInPlace(0);
    EXPECT_TRUE(v.Equals(Vec3(1, 2, 3)));
    EXPECT_TRUE(Vec3(2, 4, 6).Divide(2).Equals(Vec3(1, 2, 3)));
}

TEST(MathVec3, Normalize)
{
    // Normalize returns the factor it applied, 1 / length: (3, 4, 0) has length 5 and gives 0.2. A
    // vector that is too short or holds a NaN becomes zero and returns 0, which callers can test
    // for.
    struct Case { Vec3 in; Vec3 out; double result; };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0.0},
        {{1e-6, 0, 0}, {0, 0, 0}, 0.0},
        {{NaN, 1, 0}, {0, 0, 0}, 0.0},
        {{3, 4, 0}, {0.6, 0.8, 0}, 0.2},
        {{0, 0, -2}, {0, 0, -1}, 0.5},
    };
    for (const Case& c : cases) {
        Vec3 v = c.in;
        EXPECT_DOUBLE_EQ(v.Normalize(), c.result);
        EXPECT_TRUE(v.Equals(c.out));
    }
}

TEST(MathVec3, MultiplyByMatricesAsRowVector)
{
    const Mat3x3 m = TAVO::Testing::Mat3x3FromElements({1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_TRUE(Vec3(1, 0, 0).MultiplyMat3x3(m).Equals(Vec3(1, 2, 3)));
    // A row vector of ones adds up each column: 1+4+7 = 12.
    EXPECT_TRUE(Vec3(1, 1, 1).MultiplyMat3x3(m).Equals(Vec3(12, 15, 18)));

    // The translation in row 3 applies, the fourth column is ignored.
    const Mat4x4 t = TAVO::Testing::Mat4x4FromElements({0, 1, 0, 9, -1, 0, 0, 9, 0, 0, 1, 9, 5, 6, 7, 3});
    Vec3 p(1, 2, 3);
    // x = -2+5 = 3, y = 1+6 = 7, z = 3+7 = 10, with no division by w. All three need the old
    // components: using the new x of 3 would make y 9.
    p.MultiplyMat4x4InPlace(t);
    EXPECT_TRUE(p.Equals(Vec3(3, 7, 10)));
}

TEST(MathVec3, RotationVectorToQuaternion)
{
    EXPECT_TRUE(Vec3(0, 0, 1e-7).ToQuaternion().Equals(Quaternion()));
    const double h = std::sqrt(0.5);
    // The quaternion holds the half angle: for π/2 that is 45°, whose sine and cosine are both
    // √0.5. For a turn of π, w is about 0 and the axis keeps its sign.
    EXPECT_TRUE(QuaternionsNear(Vec3(0, 0, std::numbers::pi / 2).ToQuaternion(), Quaternion(0, 0, h, h), 1e-12));
    EXPECT_TRUE(QuaternionsNear(Vec3(-std::numbers::pi, 0, 0).ToQuaternion(), Quaternion(-1, 0, 0, 0), 1e-12));
}

TEST(MathVec3, RotationTo)
{
    // Opposite vectors have a zero cross product and endless valid axes, so the table fixes which
    // axis is chosen, and its sign.
    struct Case { Vec3 from; Vec3 to; Quaternion expected; };
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}, {0, 0, 0, 1}},
        {{1, 0, 0}, {1, 0.003, 0}, {0, 0, 0, 1}},      // within sqrt(1e-5) per component
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1, 0}},         // opposite along X: half turn about Z
        {{0, 1, 0}, {0, -1, 0}, {0, 0, -1, 0}},        // opposite along Y: half turn about -Z
        {{0, 0, 1}, {0, 0, -1}, {0, 1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, h, h}},
    };
    for (const Case& c : cases) {
        const Quaternion q = c.from.RotationTo(c.to);
        // The tolerance of 4e-3 is there for the second case, where the identity leaves an error
        // of 0.003 in Y.
        EXPECT_TRUE(QuaternionsNear(q, c.expected, 1e-12));
        // Every case really turns from onto to (the near-equal one within its tolerance).
        EXPECT_TRUE(VectorsNear(c.from.MultiplyMat3x3(q.ToMat3x3()), c.to, 4e-3));
    }
}

TEST(MathVec3, WrapRotationVector)
{
    // Length 4 is beyond π, so the result is -(4 - 3.14159) / 1.73205, about -0.4956. Length 3 is
    // below π and comes back unchanged, as does zero.
    EXPECT_TRUE(VectorsNear(Vec3(4, 0, 0).WrapRotationVector(), Vec3(-(4 - std::numbers::pi) / std::sqrt(3.0), 0, 0),
                            1e-15));
    EXPECT_NEAR(Vec3(4, 0, 0).WrapRotationVector().x, -0.4956017, 1e-7);
    EXPECT_TRUE(Vec3(3, 0, 0).WrapRotationVector().Equals(Vec3(3, 0, 0)));
    EXPECT_TRUE(Vec3(0, 0, 0).WrapRotationVector().Equals(Vec3(0, 0, 0)));
}

TEST(MathVec3, SwingTwistRoundTrip)
{
    // x and y hold the swing and z the twist, in radians. The twists stay inside ±π, so each has
    // one representation to come back to.
    const Vec3 cases[] = {
        {0, 0, 0}, {0.3, -0.2, 0.5}, {0.001, 0.002, -1.0}, {1.2, 0.4, 2.5}, {0, 0, -3.0}, {-0.7, 0.9, 0},
    };
    for (const Vec3& st : cases) {
        const Quaternion q = st.SwingTwistToQuaternion();
        EXPECT_TRUE(VectorsNear(q.ToSwingTwist(), st, 1e-9));
        EXPECT_TRUE(Quaternion::FromSwingTwist(st).Equals(q));
        // The twist is about local Z and applied first: Z maps onto the swing's image of Z.
        const Vec3 swungZ = Vec3(0, 0, 1).MultiplyMat3x3(Vec3(st.x, st.y, 0).ToQuaternion().ToMat3x3());
        EXPECT_TRUE(VectorsNear(Vec3(0, 0, 1).MultiplyMat3x3(q.ToMat3x3()), swungZ, 1e-12));
    }
}

TEST(MathVec3, Print)
{
    std::ostringstream out;
    Vec3(1, -2.5, 0).Print(out);
    // Every component is followed by a space, the last one included.
    EXPECT_EQ(out.str(), "1 -2.5 0 ");
}
