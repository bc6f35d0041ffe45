#include "core/math/MathTypes.h"
#include "MathTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <sstream>

using namespace TAVO::Math;
using TAVO::Testing::MatricesNear;
using TAVO::Testing::QuaternionsNear;
using TAVO::Testing::VectorsNear;

namespace {

Quaternion AboutAxis(char axis, double degrees)
{
    const double half = degrees * std::numbers::pi / 360.0;
    Quaternion q(0, 0, 0, std::cos(half));
    q.At(axis - 'x') = std::sin(half);
    return q;
}

const char* const SequenceNames[] = {"zyx", "zyz", "zxy", "zxz", "yxz", "yxy",
                                     "yzx", "yzy", "xyz", "xyx", "xzy", "xzx"};

} // namespace

TEST(MathQuaternion, EqualityNormalizeAndInverse)
{
    EXPECT_FALSE(Quaternion(0, 0, 0, 1).Equals(Quaternion(0, 0, 0, -1)));
    EXPECT_TRUE(Quaternion(0, 0, 0, 1).Equals(Quaternion(0, 0, 5e-7, 1)));

    Quaternion zero(0, 0, 0, 0);
    zero.Normalize();
    EXPECT_TRUE(zero.Equals(Quaternion(0, 0, 0, 0)));
    Quaternion q(0, 0, 3, 4);
    q.Normalize();
    EXPECT_TRUE(q.Equals(Quaternion(0, 0, 0.6, 0.8)));

    const Quaternion r(1, 2, 3, 4);
    EXPECT_TRUE(QuaternionsNear(r.Multiply(r.Inverse()), Quaternion(), 1e-7));
    EXPECT_TRUE(Quaternion(1, 2, 3, 4).Conjugate().Equals(Quaternion(-1, -2, -3, 4)));
    EXPECT_FLOAT_EQ(Quaternion(1, 2, 3, 4).Dot(Quaternion(1, 1, 1, 1)), 10.0f);

    const Quaternion divided = Quaternion(1, 2, 3, 4).Divide(0);
    EXPECT_TRUE(std::isinf(divided.x) && std::isinf(divided.w));
}

TEST(MathQuaternion, HamiltonProductAppliesTheRightOperandFirst)
{
    const Quaternion z90 = AboutAxis('z', 90), x90 = AboutAxis('x', 90);
    // X first, then Z: the Y axis goes to Z (by X), and Z stays under Z.
    const Vec3 y = Vec3(0, 1, 0).MultiplyMat3x3(z90.Multiply(x90).ToMat3x3());
    EXPECT_TRUE(VectorsNear(y, Vec3(0, 0, 1), 1e-12));
    // The matrix of a product is the row-vector product of the matrices, right operand first.
    EXPECT_TRUE(MatricesNear(z90.Multiply(x90).ToMat3x3(), x90.ToMat3x3().Multiply(z90.ToMat3x3()), 1e-12));
}

TEST(MathQuaternion, EulerDegreesKnownValues)
{
    const double h = std::sqrt(0.5);
    EXPECT_TRUE(QuaternionsNear(Quaternion::FromEulerDegrees(90, 0, 0), Quaternion(h, 0, 0, h), 1e-15));
    EXPECT_TRUE(VectorsNear(Quaternion(h, 0, 0, h).ToEuler(EulerRotationSequence::zyx), Vec3(90, 0, 0), 1e-12));
    // X applied first, then Y, then Z.
    const Quaternion q = Quaternion::FromEulerDegrees(10, 20, 30);
    const Quaternion composed = AboutAxis('z', 30).Multiply(AboutAxis('y', 20)).Multiply(AboutAxis('x', 10));
    EXPECT_TRUE(QuaternionsNear(q, composed, 1e-15));
}

// Three-axis "pqr" gives (r, q, p) angles with q = p(a2) ⊗ q(a1) ⊗ r(a0); two-axis "pqp"
// gives (a0, a1, a2) with q = p(a0) ⊗ q(a1) ⊗ p(a2).
TEST(MathQuaternion, EulerSequencesRecoverTheirAngles)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> outer(-170, 170), tilt(-80, 80), bend(10, 170);
    for (int code = 0; code < 12; ++code) {
        const char* name = SequenceNames[code];
        const bool threeAxis = code % 2 == 0;
        for (int trial = 0; trial < 50; ++trial) {
            const Vec3 angles(outer(rng), threeAxis ? tilt(rng) : bend(rng), outer(rng));
            const Quaternion q = threeAxis
                ? AboutAxis(name[0], angles.z).Multiply(AboutAxis(name[1], angles.y)).Multiply(AboutAxis(name[2], angles.x))
                : AboutAxis(name[0], angles.x).Multiply(AboutAxis(name[1], angles.y)).Multiply(AboutAxis(name[2], angles.z));
            EXPECT_TRUE(VectorsNear(q.ToEuler(static_cast<EulerRotationSequence>(code)), angles, 1e-9))
                << "sequence " << name;
        }
    }
}

TEST(MathQuaternion, EulerAtGimbalLockIsFinite)
{
    // At Y = ±90° (middle angle 0° or 180° for two-axis sequences) rounding lets the
    // asin/acos argument step past ±1; clamped, every angle stays a number.
    for (int code = 0; code < 12; ++code) {
        for (double outerAngle = -180; outerAngle <= 180; outerAngle += 15) {
            for (double middle : {90.0, -90.0, 0.0, 180.0}) {
                const Quaternion q = Quaternion::FromEulerDegrees(outerAngle, middle, 2 * outerAngle);
                const Vec3 e = q.ToEuler(static_cast<EulerRotationSequence>(code));
                ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z))
                    << SequenceNames[code] << " " << outerAngle << " " << middle;
            }
        }
        const Vec3 locked = Quaternion::FromEulerDegrees(30, 90, 10).ToEuler(EulerRotationSequence::zyx);
        EXPECT_NEAR(locked.y, 90.0, 1e-6);
    }
}

// At Y = ±90° (and a hair's breadth from it) X and Z turn about one axis: zyx gives angles that
// FromEulerDegrees turns back into the same rotation, as it does everywhere else. A bone laid along
// an axis by a quarter turn (another tool's file) is such a rotation, its terms exactly 0.
TEST(MathQuaternion, ZyxAnglesAtGimbalLockGiveTheRotationBack)
{
    const auto same = [](const Quaternion& a, const Quaternion& b) {
        return std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    };
    for (double x = -180; x <= 180; x += 15) {
        for (double z = -180; z <= 180; z += 45) {
            for (double y : {90.0, -90.0, 90.0 - 1e-9, -90.0 + 1e-9}) {
                const Quaternion q = Quaternion::FromEulerDegrees(x, y, z);
                const Vec3 e = q.ToEuler(EulerRotationSequence::zyx);
                EXPECT_NEAR(same(Quaternion::FromEulerDegrees(e.x, e.y, e.z), q), 1.0, 1e-12) << x << " " << y << " " << z;
            }
        }
    }
    const Quaternion quarter(-0.5, -0.5, -0.5, 0.5);
    const Vec3 e = quarter.ToEuler(EulerRotationSequence::zyx);
    EXPECT_TRUE(VectorsNear(e, Vec3(-90, -90, 0), 1e-12));
    EXPECT_NEAR(same(Quaternion::FromEulerDegrees(e.x, e.y, e.z), quarter), 1.0, 1e-15);
}

// Imported rotation keys go through zyx: its angles, signed zeros included, stay the bits this
// table recorded, at and next to gimbal lock (middle angle ±90°, where the X and Z angles are one
// angle, given to X), for half turns, the zero and non-unit quaternions and general rotations.
TEST(MathQuaternion, ZyxAnglesKeepTheirBits)
{
    struct Case {
        double q[4]; // x, y, z, w
        double angles[3];
    };
    const Case cases[] = {
        {{-0x1.76cf5d0b09952p-3, 0x1.5db3d742c2654p-1, 0x1.76cf5d0b09955p-3, 0x1.5db3d742c2655p-1}, {-0x1.dffffffffffffp+4, 0x1.68p+6, 0x0p+0}},
        {{0x1.b8ca54f10ffe5p-2, -0x1.1f397eb63e8a8p-1, 0x1.b8ca54f10ffe8p-2, 0x1.1f397eb63e8a8p-1}, {0x1.2bfffffffffffp+6, -0x1.68p+6, 0x0p+0}},
        {{0x1.6a09e66d2c114p-1, -0x1.d7431ap-34, -0x1.6a09e662bb685p-1, 0x1.d7430ep-34}, {-0x1.68p+7, 0x1.68p+6, 0x0p+0}},
        {{0x1.1556745d42af5p-1, -0x1.d16d8dd77b5aap-2, 0x1.15567455c3acep-1, 0x1.d16d8dc87d55ap-2}, {0x1.9p+6, -0x1.68p+6, 0x0p+0}},
        {{0x0p+0, 0x0p+0, 0x0p+0, 0x1p+0}, {0x0p+0, -0x0p+0, 0x0p+0}},
        {{0x1.6a09e667f3bcdp-1, 0x0p+0, 0x0p+0, 0x1.6a09e667f3bcdp-1}, {0x1.68p+6, -0x0p+0, 0x0p+0}},
        {{0x0p+0, 0x1.6a09e667f3bcdp-1, 0x0p+0, 0x1.6a09e667f3bcdp-1}, {0x0p+0, 0x1.68p+6, 0x0p+0}},
        {{0x0p+0, 0x0p+0, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp-1}, {0x0p+0, -0x0p+0, 0x1.68p+6}},
        {{0x0p+0, -0x1.6a09e667f3bcdp-1, 0x0p+0, 0x1.6a09e667f3bcdp-1}, {0x0p+0, -0x1.68p+6, 0x0p+0}},
        {{0x0p+0, 0x1.6a09e667f3bcdp-1, 0x0p+0, -0x1.6a09e667f3bcdp-1}, {-0x0p+0, -0x1.68p+6, 0x0p+0}},
        {{0x1p-1, 0x1p-1, -0x1p-1, 0x1p-1}, {0x1.68p+6, 0x1.68p+6, 0x0p+0}},
        {{0x1p-1, -0x1p-1, 0x1p-1, 0x1p-1}, {0x1.68p+6, -0x1.68p+6, 0x0p+0}},
        {{-0x1p-1, 0x1p-1, 0x1p-1, -0x1p-1}, {0x1.68p+6, -0x0p+0, -0x1.68p+6}},
        {{0x1p-1, 0x1p-1, 0x1p-1, 0x1p-1}, {0x1.68p+6, -0x0p+0, 0x1.68p+6}},
        {{0x1.999999999999ap-4, 0x1.6666666666666p-1, -0x1.999999999999ap-4, 0x1.6666666666666p-1}, {0x1.0429cc698771p+4, 0x1.68p+6, 0x0p+0}},
        {{0x1p+0, 0x0p+0, 0x0p+0, 0x0p+0}, {0x1.68p+7, -0x0p+0, 0x0p+0}},
        {{0x0p+0, 0x1p+0, 0x0p+0, 0x0p+0}, {0x1.68p+7, -0x0p+0, 0x1.68p+7}},
        {{0x0p+0, 0x0p+0, 0x1p+0, 0x0p+0}, {0x0p+0, -0x0p+0, 0x1.68p+7}},
        {{0x0p+0, 0x0p+0, 0x0p+0, -0x1p+0}, {0x0p+0, -0x0p+0, 0x0p+0}},
        {{0x1.75e9746a0b098p-3, 0x1.75e9746a0b098p-2, 0x1.186f174f88472p-1, 0x1.75e9746a0b098p-1}, {0x1.68p+5, 0x1.378a1ea5e567fp+4, 0x1.477ac672cf11fp+6}},
        {{-0x1.3333333333333p-1, 0x1.999999999999ap-3, 0x1.3333333333333p-2, -0x1.6da4217576971p-1}, {0x1.39b8eb41767cbp+6, 0x1.10dc9f4808ee9p+2, -0x1.50bf36fc72fabp+5}},
        {{0x1.12e0be826d695p-30, 0x1.6a09e65dc27dfp-1, 0x1.12e0be826d695p-30, 0x1.6a09e6b3a8b97p-1}, {-0x1.4a49a52448f38p-50, 0x1.68p+6, 0x0p+0}},
        {{0x0p+0, 0x0p+0, 0x0p+0, 0x0p+0}, {0x0p+0, -0x0p+0, 0x0p+0}},
        {{0x1p+1, -0x1p+0, 0x1p-1, 0x1.8p+1}, {0x1.1380499fc9bc1p+6, -0x1.68p+6, -0x1.3754345d467b8p+2}},
        {{-0x1p-2, -0x1.6666666666666p-2, 0x1.ccccccccccccdp-2, 0x1.90b410d07f01ep-1}, {-0x1.8225b082b596fp+5, -0x1.2d5a5c61de64p+4, 0x1.112fc4853dabap+6}},
    };
    for (const Case& c : cases) {
        const Vec3 angles = Quaternion(c.q[0], c.q[1], c.q[2], c.q[3]).ToEuler(EulerRotationSequence::zyx);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(angles.At(axis)), std::bit_cast<std::uint64_t>(c.angles[axis]))
                << "quaternion " << c.q[0] << ' ' << c.q[1] << ' ' << c.q[2] << ' ' << c.q[3] << ", axis " << axis
                << ": " << angles.At(axis) << " instead of " << c.angles[axis];
        }
    }
}

TEST(MathQuaternion, UnknownEulerSequence)
{
    for (int code : {12, -1, 99}) {
        testing::internal::CaptureStdout();
        const Vec3 e = Quaternion::FromEulerDegrees(10, 20, 30).ToEuler(static_cast<EulerRotationSequence>(code));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown rotation sequence\n");
        EXPECT_TRUE(e.Equals(Vec3(0, 0, 0)));
    }
}

TEST(MathQuaternion, RotationVector)
{
    EXPECT_TRUE(Quaternion().ToRotationVector().Equals(Vec3(0, 0, 0)));
    // 270° about Z comes back as -90° about Z.
    EXPECT_TRUE(VectorsNear(AboutAxis('z', 270).ToRotationVector(), Vec3(0, 0, -std::numbers::pi / 2), 1e-12));
    // The same rotation as -q.
    Quaternion negated = AboutAxis('x', 60);
    negated.Negate();
    EXPECT_TRUE(VectorsNear(negated.ToRotationVector(), Vec3(-std::numbers::pi * 5 / 3 + 2 * std::numbers::pi, 0, 0), 1e-12));
    // Vector parts up to 1e-4 give zero.
    EXPECT_TRUE(Vec3(0, 0, 1.9e-4).ToQuaternion().ToRotationVector().Equals(Vec3(0, 0, 0)));
    EXPECT_TRUE(VectorsNear(Vec3(0, 0, 2.1e-4).ToQuaternion().ToRotationVector(), Vec3(0, 0, 2.1e-4), 1e-12));
    // A w just outside [-1, 1] does not reach acos.
    EXPECT_TRUE(Quaternion(2e-4, 0, 0, 1 + 1e-12).ToRotationVector().Equals(Vec3(0, 0, 0)));
    EXPECT_TRUE(VectorsNear(Quaternion(0, 2e-4, 0, -1 - 1e-12).ToRotationVector(), Vec3(0, 0, 0), 1e-12));
}

TEST(MathQuaternion, FromTwoVectors)
{
    const Vec3 pairs[][2] = {
        {{1, 0, 0}, {0, 2, 0}}, {{0.3, -0.4, 2}, {-1, 0.5, 0.2}}, {{1, 1, 1}, {1, 1, 1.001}},
        {{2, 0, 0}, {-3, 0, 0}}, {{0, 1, 0}, {0, -1, 0}}, {{0.6, 0.8, 0}, {-0.6, -0.8, 0}},
    };
    for (const auto& pair : pairs) {
        Vec3 a = pair[0], b = pair[1];
        const Quaternion q = Quaternion::FromTwoVectors(a, b);
        a.Normalize();
        b.Normalize();
        EXPECT_TRUE(VectorsNear(a.MultiplyMat3x3(q.ToMat3x3()), b, 1e-9));
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-12);
    }
    EXPECT_TRUE(Quaternion::FromTwoVectors(Vec3(), Vec3(1, 0, 0)).Equals(Quaternion()));
}

TEST(MathQuaternion, TransformAxisKeepsW)
{
    Mat3x3 swapXY;
    swapXY.m[1] = swapXY.m[3] = swapXY.m[8] = 1;
    Quaternion q(1, 2, 3, 4);
    EXPECT_TRUE(q.TransformAxis(swapXY).Equals(Quaternion(2, 1, 3, 4)));
    q.TransformAxisInPlace(swapXY);
    EXPECT_TRUE(q.Equals(Quaternion(2, 1, 3, 4)));
}

TEST(MathQuaternion, Print)
{
    std::ostringstream out;
    Quaternion().Print(out);
    EXPECT_EQ(out.str(), "1 0 0 0 [wxyz]");
}
