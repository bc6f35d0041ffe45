/*
 * Pins the arithmetic and conventions of Mat3x3 and Mat4x4 by comparing results with hand-worked
 * matrices, or by composing, inverting and decomposing and checking that the input comes back.
 * Elements are listed row by row, so m[12] to m[14] hold the translation wherever a matrix acts on
 * row vectors. Builders and decompositions come in pairs: FromQuaternionScale and
 * FromQuaternionScaleTranslation scale columns, ComposeSRT scales rows, and each has to be undone
 * by the decomposition that measures the same direction. Failure paths that print are checked by
 * capturing stdout around the call. The tests share no state.
 */
#include "core/math/MathTypes.h"
#include "MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>

using namespace TAVO::Math;
using TAVO::Testing::Mat3x3FromElements;
using TAVO::Testing::Mat4x4FromElements;
using TAVO::Testing::MatricesNear;
using TAVO::Testing::QuaternionsNear;
using TAVO::Testing::VectorsNear;

namespace {

// A default Mat3x3 is all zeros, so the identity has to be set explicitly; Mat4x4() already is
// one.
Mat3x3 Identity3()
{
    Mat3x3 i;
    i.SetIdentity();
    return i;
}

} // namespace

TEST(MathMatrix, DefaultsDiffer)
{
    const Mat3x3 zero;
    for (double e : zero.m)
        EXPECT_EQ(e, 0.0);
    const Mat4x4 identity;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(identity.Row(r)[c], r == c ? 1.0 : 0.0);
}

TEST(MathMatrix, EqualityToleranceAndNaN)
{
    Mat4x4 a, b;
    // Both matrices start as the identity and m[7] is off the diagonal, so the value written is
    // the whole difference. 0.9e-5 passes and 1.1e-5 fails, which puts the tolerance at about
    // 1e-5.
    b.m[7] = 0.9e-5;
    EXPECT_TRUE(a.Equals(b));
    b.m[7] = 1.1e-5;
    EXPECT_TRUE(a.NotEquals(b));
    b.m[7] = std::numeric_limits<double>::quiet_NaN();
    // Comparisons with NaN are false, so a matrix holding one must differ even from itself. An
    // Equals that only looked for differences above the tolerance would miss it.
    EXPECT_TRUE(b.NotEquals(b));
    Mat3x3 n;
    n.m[4] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(n.Equals(n));
}

TEST(MathMatrix, ProductTransposeAndAssign)
{
    const Mat3x3 a = Mat3x3FromElements({1, 2, 3, 4, 5, 6, 7, 8, 10});
    const Mat3x3 b = Mat3x3FromElements({0, 1, 0, -1, 0, 0, 0, 0, 2});
    // Row 0 of a is (1, 2, 3), giving 2·(-1) = -2, 1·1 = 1 and 3·2 = 6. The swapped product would
    // start with 4, 5, 6, so this fixes the operand order.
    EXPECT_TRUE(a.Multiply(b).Equals(Mat3x3FromElements({-2, 1, 6, -5, 4, 12, -8, 7, 20})));
    EXPECT_TRUE(a.Transpose().Equals(Mat3x3FromElements({1, 4, 7, 2, 5, 8, 3, 6, 10})));
    // 1·(50-48) - 2·(40-42) + 3·(32-35) = -3. The last element is 10 because 9 would make the
    // matrix singular and leave nothing to invert below.
    EXPECT_DOUBLE_EQ(a.Determinant(), -3.0);
    EXPECT_TRUE(MatricesNear(a.Multiply(a.Inverse()), Identity3(), 1e-12));

    Mat4x4 m = Mat4x4FromElements({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1});
    // Computed before the in-place call, because afterwards m no longer holds the operand. Writing
    // results into m while still reading it would give a different product.
    const Mat4x4 expected = m.Multiply(m);
    m.MultiplyInPlace(m); // operand aliases the target
    EXPECT_TRUE(m.Equals(expected));
    m.Assign(m);
    EXPECT_TRUE(m.Equals(expected));
}

// The two sizes fail differently: a singular Mat3x3 prints a message and returns the identity,
// while a singular Mat4x4 stays silent and returns all zeros. Callers cannot use one check for
// both.
TEST(MathMatrix, SingularInverses)
{
    testing::internal::CaptureStdout();
    const Mat3x3 inv = Mat3x3().Inverse();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "3x3 inv DET IS == 0: 0\n");
    EXPECT_TRUE(inv.Equals(Identity3()));

    testing::internal::CaptureStdout();
    Mat4x4 singular;
    // m[10] is the only non-zero element of row 2, so clearing it makes the determinant 0.
    singular.m[10] = 0;
    const Mat4x4 inv4 = singular.Inverse();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (double e : inv4.m)
        EXPECT_EQ(e, 0.0);
}

TEST(MathMatrix, Mat4x4InverseOfRandomTransforms)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-2, 2);
    for (int trial = 0; trial < 50; ++trial) {
        // All sixteen elements are random, the fourth column included, so an inverse that assumed
        // an affine matrix would fail here. The default Mat4x4 serves as the expected identity.
        Mat4x4 m;
        for (double& e : m.m)
            e = u(rng);
        EXPECT_TRUE(MatricesNear(m.Multiply(m.Inverse()), Mat4x4(), 1e-8));
    }
}

TEST(MathMatrix, ToQuaternionKnownMatrices)
{
    // QuaternionsNear compares component by component, so q and -q count as different although
    // they are the same rotation. The expected values therefore pin the sign as well; the half
    // turns have w = 0, where the sign of w cannot decide it.
    struct Case { Mat3x3 m; Quaternion q; };
    const Case cases[] = {
        {Identity3(), {0, 0, 0, 1}},
        {Mat3x3FromElements({1, 0, 0, 0, -1, 0, 0, 0, -1}), {1, 0, 0, 0}},
        {Quaternion(0, 0, -0.6, -0.8).ToMat3x3(), {0, 0, 0.6, 0.8}},        // w made non-negative
        {Mat3x3FromElements({-1, 0, 0, 0, -1, 0, 0, 0, 1}), {0, 0, 1, 0}},  // ties keep the lower index
        {Quaternion(0.5, 0.5, -0.5, 0.5).ToMat3x3(), {0.5, 0.5, -0.5, 0.5}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(QuaternionsNear(c.m.ToQuaternion(), c.q, 1e-12));
}

TEST(MathMatrix, FromQuaternionScaleScalesColumnsAndNormalisesItsArgument)
{
    Quaternion q(0, 0, 2, 2); // 90° about Z, not unit
    // The quarter turn has rows (0, 1, 0), (-1, 0, 0), (0, 0, 1). Scaling columns by 2, 3, 4 puts
    // 3 in row 0 and -2 in row 1; scaling rows would swap those sizes. The call also writes the
    // normalised quaternion back into q.
    const Mat3x3 m = Mat3x3::FromQuaternionScale(q, Vec3(2, 3, 4));
    EXPECT_TRUE(q.Equals(Quaternion(0, 0, std::sqrt(0.5), std::sqrt(0.5))));
    EXPECT_TRUE(MatricesNear(m, Mat3x3FromElements({0, 3, 0, -2, 0, 0, 0, 0, 4}), 1e-12));

    Quaternion rotation;
    Vec3 scale;
    const Quaternion returned = m.DecomposeScaleRotation(rotation, scale);
    EXPECT_TRUE(returned.Equals(rotation));
    EXPECT_TRUE(VectorsNear(scale, Vec3(2, 3, 4), 1e-12));
    EXPECT_TRUE(QuaternionsNear(rotation, q, 1e-12));

    Mat3x3 zeroColumn = Identity3();
    // Column 1 now has length 0. Its scale is reported as 1, not 0.
    zeroColumn.m[4] = 0;
    zeroColumn.DecomposeScaleRotation(rotation, scale);
    EXPECT_TRUE(scale.Equals(Vec3(1, 1, 1)));

    // The importers' variant leaves the caller's quaternion alone.
    const Quaternion unnormalised(0, 0, 2, 2);
    Mat4x4::FromQuaternionScaleTranslation(unnormalised, Vec3(1, 1, 1), Vec3());
    EXPECT_TRUE(unnormalised.Equals(Quaternion(0, 0, 2, 2)));
}

TEST(MathMatrix, ComposeSRTScalesRowsAndDecomposeReportsColumns)
{
    const Mat4x4 rotation = Mat4x4FromElements({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_TRUE(Quaternion(0, 0, std::sqrt(0.5), std::sqrt(0.5)).ToMat4x4().Equals(rotation));
    const Mat4x4 m = Mat4x4::ComposeSRT(Vec3(2, 1, 1), rotation, Vec3(5, 0, 0));
    // The X scale of 2 multiplies row 0, turning (0, 1, 0) into (0, 2, 0). The translation is
    // neither scaled nor rotated.
    EXPECT_TRUE(m.Equals(Mat4x4FromElements({0, 2, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1})));

    Quaternion q;
    Vec3 scale, translation;
    m.Decompose(q, scale, translation);
    EXPECT_TRUE(translation.Equals(Vec3(5, 0, 0)));
    EXPECT_TRUE(QuaternionsNear(q, Quaternion(0, 0, std::sqrt(0.5), std::sqrt(0.5)), 1e-12));
    // Decompose measures column lengths, and the 2 sits in column 1, so the scale moves from X to
    // Y. DecomposeRows below measures row lengths and returns the scale given to ComposeSRT.
    EXPECT_TRUE(scale.Equals(Vec3(1, 2, 1)));

    m.DecomposeRows(q, scale, translation);
    EXPECT_TRUE(translation.Equals(Vec3(5, 0, 0)));
    EXPECT_TRUE(QuaternionsNear(q, Quaternion(0, 0, std::sqrt(0.5), std::sqrt(0.5)), 1e-12));
    EXPECT_TRUE(scale.Equals(Vec3(2, 1, 1)));
}

TEST(MathMatrix, RowDecompositionRebuildsWithComposeSRT)
{
    struct Case { Vec3 scale; Vec3 eulerDegrees; Vec3 translation; };
    const Case cases[] = {
        {{2, 0.5, 3}, {30, -40, 75}, {1, -2, 3}},
        {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
        {{0.01, 7, 1}, {170, 89, -120}, {10, 0, -5}},
        {{-1, 1, 1}, {0, 0, 0}, {0, 1, 0}},     // a mirror
        {{1.5, -2, 0.3}, {12, 34, 56}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Mat4x4 rotation = Quaternion::FromEulerDegrees(c.eulerDegrees.x, c.eulerDegrees.y, c.eulerDegrees.z).ToMat4x4();
        Mat4x4 m = Mat4x4::ComposeSRT(c.scale, rotation, c.translation);
        // Compose → decompose → compose, many times over: nothing drifts.
        for (int pass = 0; pass < 100; ++pass) {
            Quaternion q;
            Vec3 scale, translation;
            m.DecomposeRows(q, scale, translation);
            const Mat4x4 rebuilt = Mat4x4::ComposeSRT(scale, q.ToMat4x4(), translation);
            ASSERT_TRUE(MatricesNear(rebuilt, m, 1e-12)) << "pass " << pass;
            // Each pass starts from the previous result, so rounding errors could add up; the
            // checks after the loop compare with the original values.
            m = rebuilt;
        }
        Quaternion q;
        Vec3 scale, translation;
        m.DecomposeRows(q, scale, translation);
        EXPECT_TRUE(translation.Equals(c.translation));
        // Negative scales have no unique split: a mirror in X equals a mirror in Z combined with a
        // half turn about Y. For those cases only the rebuilt matrix is compared.
        if (c.scale.x > 0 && c.scale.y > 0 && c.scale.z > 0) {
            EXPECT_TRUE(VectorsNear(scale, c.scale, 1e-12));
        }
    }
}

TEST(MathMatrix, ColumnDecompositionRoundTripsAnInverseBindMatrix)
{
    // An exporter decomposes an inverse bind matrix, scales its translation (a unit change)
    // and rebuilds it with FromQuaternionScaleTranslation. Bind matrices are rotations,
    // translations and uniform scales, whose inverses are of the same kind; a matrix built
    // by FromQuaternionScaleTranslation itself may also carry a non-uniform column scale.
    const Mat4x4 bind = Mat4x4::FromQuaternionScaleTranslation(Quaternion::FromEulerDegrees(25, -60, 110),
                                                               Vec3(1.5, 1.5, 1.5), Vec3(3, -4, 12));
    const Mat4x4 columnScaled = Mat4x4::FromQuaternionScaleTranslation(Quaternion::FromEulerDegrees(-80, 10, 45),
                                                                       Vec3(0.5, 2, 3), Vec3(1, 2, 3));
    for (const Mat4x4& inverseBind : {bind.Inverse(), columnScaled}) {
        Quaternion q;
        Vec3 scale, translation;
        inverseBind.Decompose(q, scale, translation);
        EXPECT_TRUE(MatricesNear(Mat4x4::FromQuaternionScaleTranslation(q, scale, translation), inverseBind, 1e-12));

        const Mat4x4 inCentimetres = Mat4x4::FromQuaternionScaleTranslation(q, scale, translation.Scale(100));
        Mat4x4 expected = inverseBind;
        // Elements 12 to 14 are the translation, which the builder stores as given, so the unit
        // change must touch nothing else. The tolerance is wider because these values are 100
        // times larger.
        for (int i = 12; i < 15; ++i)
            expected.m[i] *= 100;
        EXPECT_TRUE(MatricesNear(inCentimetres, expected, 1e-10));
    }
}

TEST(MathMatrix, ColumnVectorTransforms)
{
    // Here the translation (5, 6, 7) is in the fourth column, the opposite of the row-vector
    // layout used above.
    const Mat4x4 m = Mat4x4FromElements({1, 0, 0, 5, 0, 2, 0, 6, 0, 0, 1, 7, 0, 0, 0, 0});
    // Last row all zero: w is taken as 1.
    EXPECT_TRUE(m.TransformPointProjective(Vec3(1, 1, 1)).Equals(Vec3(6, 8, 8)));
    Mat4x4 perspective = m;
    perspective.m[14] = -1; // w = -z
    // The sums are x = 1+5 = 6, y = 2+6 = 8, z = 2+7 = 9, and w = -2 divides them.
    // TransformDirection below leaves out both the translation and the division.
    EXPECT_TRUE(perspective.TransformPointProjective(Vec3(1, 1, 2)).Equals(Vec3(-3, -4, -4.5)));
    EXPECT_TRUE(m.TransformDirection(Vec3(1, 1, 1)).Equals(Vec3(1, 2, 1)));
}

TEST(MathMatrix, PrintZeroesTinyElements)
{
    Mat4x4 m;
    m.m[1] = 1e-12;
    m.m[2] = -2.5;
    std::ostringstream out;
    m.Print(out);
    EXPECT_EQ(out.str(), "1 0 -2.5 0 \n0 1 0 0 \n0 0 1 0 \n0 0 0 1 \n");
    // Print writes the zero back into the matrix, so printing changes the values that later code
    // sees.
    EXPECT_EQ(m.m[1], 0.0);
}

TEST(MathMatrix, PseudoInverses)
{
    const Mat3x3 a = Mat3x3FromElements({2, 1, 0, 1, 3, 1, 0, 1, 4});
    EXPECT_TRUE(MatricesNear(a.LeftPseudoInverse(), a.Inverse(), 1e-12));
    // The tolerance is much looser than for the left form, so PseudoInverse only has to come close
    // to the true inverse.
    EXPECT_TRUE(MatricesNear(a.PseudoInverse(), a.Inverse(), 1e-5));

    // Rank 2: A·A⁺·A = A for both forms.
    const Mat3x3 rank2 = Mat3x3FromElements({1, 2, 3, 2, 4, 6, 0, 1, 1});
    EXPECT_TRUE(MatricesNear(rank2.Multiply(rank2.PseudoInverse()).Multiply(rank2), rank2, 1e-4));

    // Singular: the left form falls back to Mᵀ(MMᵀ)⁻¹, which is singular too, so the
    // identity from the failed inverse comes back as Mᵀ (and two messages are printed).
    testing::internal::CaptureStdout();
    const Mat3x3 left = rank2.LeftPseudoInverse();
    const std::string printed = testing::internal::GetCapturedStdout();
    // Only the start of the message is looked for, so neither the printed determinant nor the
    // number of messages is fixed.
    EXPECT_NE(printed.find("3x3 inv DET IS == 0: "), std::string::npos);
    EXPECT_TRUE(MatricesNear(left, rank2.Transpose(), 1e-12));
}
