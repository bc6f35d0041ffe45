#include "core/math/MathTypes.h"
#include "MathTestSupport.h"

#include <gtest/gtest.h>

#include <numbers>
#include <random>

using namespace TAVO::Math;
using TAVO::Testing::MatricesNear;

// Euler → quaternion → matrix → quaternion → rotation vector → quaternion → Euler →
// quaternion, every stage compared as a rotation matrix. |Y| stays within 89° (gimbal lock
// loses the split between X and Z).
TEST(MathRoundTrip, EulerQuaternionMatrixRotationVector)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> outer(-180, 180), middle(-89, 89);
    for (int trial = 0; trial < 2000; ++trial) {
        const double ax = outer(rng), ay = middle(rng), az = outer(rng);
        const Mat3x3 reference = Quaternion::FromEulerDegrees(ax, ay, az).ToMat3x3();

        const Quaternion fromMatrix = reference.ToQuaternion();
        ASSERT_TRUE(MatricesNear(fromMatrix.ToMat3x3(), reference, 1e-9)) << ax << " " << ay << " " << az;
        const Vec3 rotationVector = fromMatrix.ToRotationVector();
        if (rotationVector.Length() <= 2e-4)
            continue; // such short vectors come back as zero by design
        const Quaternion fromVector = rotationVector.ToQuaternion();
        ASSERT_TRUE(MatricesNear(fromVector.ToMat3x3(), reference, 1e-9)) << ax << " " << ay << " " << az;
        const Vec3 euler = fromVector.ToEuler(EulerRotationSequence::zyx);
        ASSERT_TRUE(MatricesNear(Quaternion::FromEulerDegrees(euler.x, euler.y, euler.z).ToMat3x3(), reference, 1e-9))
            << ax << " " << ay << " " << az;
    }
}

// Rotation vectors longer than 2e-4 and shorter than pi come back as themselves.
TEST(MathRoundTrip, RotationVectorThroughMatrix)
{
    std::mt19937 rng(5);
    std::normal_distribution<double> direction;
    std::uniform_real_distribution<double> logLength(std::log(2.1e-4), std::log(std::numbers::pi - 1e-6));
    for (int trial = 0; trial < 2000; ++trial) {
        Vec3 v(direction(rng), direction(rng), direction(rng));
        v.Normalize();
        v.ScaleInPlace(std::exp(logLength(rng)));
        const Quaternion q = v.ToQuaternion().ToMat3x3().ToQuaternion();
        ASSERT_TRUE(MatricesNear(q.ToRotationVector().ToQuaternion().ToMat3x3(), v.ToQuaternion().ToMat3x3(), 1e-9));
        ASSERT_TRUE(TAVO::Testing::VectorsNear(q.ToRotationVector(), v, 1e-8)) << v.Length();
    }
}
