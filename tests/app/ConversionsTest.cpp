// The panels' conversions: matrices (16 numbers, row-major, read in single precision) to Euler
// angles, scale and translation, and quaternions to Euler angles.
#include "app/central/TAVOCentral.h"

#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"

#include <gtest/gtest.h>

namespace TAVO::Testing {
namespace {

using Central::TAVOCentral;

// Keeps the order in which the matrix stores its elements, so index 12 of the list is m[12], the x
// translation.
QVariantList ListOf(const Math::Mat4x4& matrix)
{
    QVariantList list;
    for (double element : matrix.m)
        list << element;
    return list;
}

std::vector<double> Doubles(const QVariantList& list)
{
    std::vector<double> values;
    for (const QVariant& value : list)
        values.push_back(value.toDouble());
    return values;
}

// The size check leaves the helper before the loop could index past the shorter list. A tolerance
// of 0.0 asks for equal values.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], tolerance) << "entry " << i;
}

TEST(ConversionsTest, DecomposeGivesEulerAnglesScaleAndTranslation)
{
    // The nine results are three angles, three scales and three translations, in that order. The
    // identity must give them without any rounding error.
    ExpectNear(Doubles(TAVOCentral::GetMat4x4Decompose(ListOf(Math::Mat4x4()))), {0, 0, 0, 1, 1, 1, 0, 0, 0}, 0.0);

    // 90 degrees about z, scaled (2, 3, 4), moved (1, -2, 5): the rotation comes back as its angles.
    const Math::Quaternion turn = Math::Quaternion::FromEulerDegrees(0, 0, 90);
    const Math::Mat4x4 matrix =
        Math::Mat4x4::FromQuaternionScaleTranslation(turn, Math::Vec3(2, 3, 4), Math::Vec3(1, -2, 5));
    const std::vector<double> parts = Doubles(TAVOCentral::GetMat4x4Decompose(ListOf(matrix)));
    // The expected angles come from the unscaled rotation, so the comparison shows that the scale
    // was taken out of the matrix before the angles were read. The tolerance leaves room for the
    // single-precision input.
    const Math::Vec3 angles = turn.ToEuler(Math::EulerRotationSequence::zyx);
    ExpectNear(parts, {angles.x, angles.y, angles.z, 2, 3, 4, 1, -2, 5}, 1e-5);
}

TEST(ConversionsTest, NumbersAreReadInSinglePrecisionAndAZeroColumnScalesByOne)
{
    Math::Mat4x4 matrix;
    matrix.m[12] = 0.1;
    // The other entries of this column are already 0 in the identity, so its length is 0. The
    // scale is then reported as 1, not 0.
    matrix.m[1 * 4 + 1] = 0.0; // the y column of the upper 3x3 is zero
    const std::vector<double> parts = Doubles(TAVOCentral::GetMat4x4Decompose(ListOf(matrix)));
    // The float nearest to 0.1 is about 0.1000000015 as a double, so it shows which precision the
    // entry went through.
    EXPECT_EQ(parts[6], static_cast<double>(0.1f));
    EXPECT_NE(parts[6], 0.1);
    EXPECT_EQ(parts[4], 1.0);
    // Entries that are no number count as 0.
    QVariantList words = ListOf(Math::Mat4x4());
    words[12] = QStringLiteral("left");
    EXPECT_EQ(Doubles(TAVOCentral::GetMat4x4Decompose(words))[6], 0.0);
}

TEST(ConversionsTest, QuaternionsComeFromTheMatrixAndGoToEulerAngles)
{
    const Math::Quaternion turn = Math::Quaternion::FromEulerDegrees(30, -20, 10);
    const Math::Mat4x4 matrix = Math::Mat4x4::FromQuaternionScaleTranslation(turn, Math::Vec3(1, 1, 1), {});
    const std::vector<double> q = Doubles(TAVOCentral::GetMatToQuat(ListOf(matrix)));
    ASSERT_EQ(q.size(), 4u);
    // q and -q are the same rotation, so the matrix may give either. When the w parts differ in
    // sign, all four numbers are flipped before they are compared.
    const double sign = q[3] * turn.w < 0 ? -1.0 : 1.0;
    ExpectNear({q[0] * sign, q[1] * sign, q[2] * sign, q[3] * sign}, {turn.x, turn.y, turn.z, turn.w}, 1e-6);

    ExpectNear(Doubles(TAVOCentral::GetQuatToEuler(0, 0, 0, 1)), {0, 0, 0}, 0.0);
    const Math::Vec3 angles = turn.ToEuler(Math::EulerRotationSequence::zyx);
    // The four numbers are passed directly, without the single-precision matrix, so the tolerance
    // can be much tighter than above.
    ExpectNear(Doubles(TAVOCentral::GetQuatToEuler(turn.x, turn.y, turn.z, turn.w)), {angles.x, angles.y, angles.z},
               1e-9);
}

} // namespace
} // namespace TAVO::Testing
