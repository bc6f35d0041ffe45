// The effectors' Jacobian blocks against central differences of what they claim to
// differentiate, on random poses of a 4-joint chain with a six-DOF joint among them.
#include "IKFixtures.h"

#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/objectmodel/ik/JacobianBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace TAVO::IKSolver {
namespace {

using Testing::BuildArm;
using Testing::MakeEffectorNode;

// The DOF values are floats, so a much smaller step would drown in rounding. The error of a
// central difference grows with the square of the step, about 1e-6 here, well below the 5e-3
// tolerance used.
constexpr double kStep = 1e-3;

// One arm with a position and an orientation task on its last joint, and the solution layer that
// solves for them.
struct ChainProblem {
    Testing::JointTree arm = BuildArm(4);
    std::shared_ptr<IKEffector> node;
    std::shared_ptr<SolutionLayer> layer;

    explicit ChainProblem(bool tiltedAxes)
    {
        // Comes before the layer is built, so the layer is made for a chain with 6 + 3 * 3 = 15
        // DOFs.
        arm.joints[1]->SetAnatomicalType(static_cast<int>(Skeleton::AnatomicalType::SixDOF));
        if (tiltedAxes) {
            // Constraint axes and an orient matrix that are not the identity must not change the derivatives.
            const Math::Mat3x3 axes = Math::Quaternion::FromEulerDegrees(20.0, -35.0, 50.0).ToMat3x3();
            const Math::Mat4x4 orient = Math::Quaternion::FromEulerDegrees(-10.0, 25.0, 5.0).ToMat4x4();
            for (const auto& joint : arm.joints) {
                joint->GetAnatomicalJoint()->SetLocalAxisOfRotation(axes);
                joint->GetAnatomicalJoint()->SetOrientMatrix(orient);
            }
        }
        node = MakeEffectorNode(arm.joints[3], EffectorType::Both);
        // With no offset the tracked point would sit on the end joint itself, and turning that
        // joint would not move it; the offset makes its rotation derivatives worth testing.
        node->GetPositionEffector()->SetOffset(Math::Vec3(0.2, 0.5, -0.1));
        layer = std::make_shared<SolutionLayer>(arm.skel, Testing::ActiveTasks({node}), 0.0);
    }

    void SetChainValue(int dof, float value, const Math::MatMxN& base)
    {
        // Starts from the base vector on each call, so only one DOF differs from the base pose and
        // earlier steps do not add up.
        Math::MatMxN x = base;
        x.Row(dof)[0] = value;
        arm.skel->SetDOFVectorForJointMap(x, layer->GetJointMap());
        // Positions and rotations are read right after this call, so the world transforms must
        // already match the new DOF values.
        arm.skel->UpdateWorldTransforms();
    }
};

// The parameter decides whether the joints get tilted constraint axes.
class EffectorJacobian : public ::testing::TestWithParam<bool> {};

TEST_P(EffectorJacobian, PositionAndOrientationBlocksMatchCentralDifferences)
{
    ChainProblem problem(GetParam());
    ASSERT_EQ(problem.layer->GetDofCount(), 15);
    auto& priority = *problem.layer->GetPriorityLayers().front();
    auto position = problem.node->GetPositionEffector();
    auto orientation = problem.node->GetOrientationEffector();
    // The comparisons below rely on this order: components 0 to 2 belong to the position and 3 to
    // 5 to the orientation.
    ASSERT_EQ(position->GetRowOffset(), 0);
    ASSERT_EQ(orientation->GetRowOffset(), 3);
    std::mt19937 random(7);
    for (int trial = 0; trial < 5; ++trial) {
        Testing::RandomPose(*problem.arm.skel, random);
        // The Jacobian is computed at the unchanged random pose, before any DOF is moved, since
        // the differences below are centred on that pose.
        priority.ComputeJacobianAndTask();
        const Math::MatMxN jacobian = priority.GetJacobian();
        const Math::MatMxN base = problem.arm.skel->GetDOFVectorForJointMap(problem.layer->GetJointMap());
        for (int dof = 0; dof < problem.layer->GetDofCount(); ++dof) {
            const float value = base.Row(dof)[0];
            problem.SetChainValue(dof, value + static_cast<float>(kStep), base);
            const Math::Vec3 pointPlus = position->GetCurrentPosition();
            const Math::Mat3x3 rotationPlus = orientation->GetCurrentRotation();
            problem.SetChainValue(dof, value - static_cast<float>(kStep), base);
            const Math::Vec3 pointMinus = position->GetCurrentPosition();
            const Math::Mat3x3 rotationMinus = orientation->GetCurrentRotation();
            // Puts the pose back to the base before the next DOF is tested.
            problem.SetChainValue(dof, value, base);

            // Dividing by twice the step is a factor of 0.5 / 0.001 = 500, so a point that moved
            // 0.002 between the two poses has a derivative of 1.
            const Math::Vec3 dPoint = pointPlus.Subtract(pointMinus).Scale(0.5 / kStep);
            // Rotations cannot be subtracted like points. The error from the minus to the plus
            // rotation gives the turn between them as a vector, which is then scaled in the same
            // way.
            const Math::Vec3 dRotation = OrientationEffector::RotationError(rotationMinus, rotationPlus).Scale(0.5 / kStep);
            for (int c = 0; c < 3; ++c) {
                // The Jacobian is stored transposed: one row for each DOF and one column for each
                // task component.
                EXPECT_NEAR(jacobian.Row(dof)[c], dPoint.At(c), 5e-3) << "trial " << trial << " dof " << dof << " axis " << c;
                EXPECT_NEAR(jacobian.Row(dof)[3 + c], dRotation.At(c), 5e-3) << "trial " << trial << " dof " << dof << " axis " << c;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ConstraintAxes, EffectorJacobian, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tilted" : "Identity"; });

TEST(EffectorJacobian, OrientationBlockIsMinusTaskDerivativeAtTheGoal)
{
    ChainProblem problem(false);
    std::mt19937 random(11);
    Testing::RandomPose(*problem.arm.skel, random);
    auto orientation = problem.node->GetOrientationEffector();
    // Making the current rotation the goal brings the error to zero, the point at which the
    // Jacobian block is exactly minus the derivative of the task.
    orientation->SetGoal(orientation->GetCurrentRotation());
    auto& priority = *problem.layer->GetPriorityLayers().front();
    priority.ComputeJacobianAndTask();
    // A copy is needed, because ComputeJacobianAndTask runs again in the loop at poses that have
    // been moved.
    const Math::MatMxN jacobian = priority.GetJacobian();
    EXPECT_NEAR(orientation->GetErrorNorm(), 0.0, 1e-6);
    const Math::MatMxN base = problem.arm.skel->GetDOFVectorForJointMap(problem.layer->GetJointMap());
    for (int dof = 0; dof < problem.layer->GetDofCount(); ++dof) {
        problem.SetChainValue(dof, base.Row(dof)[0] + static_cast<float>(kStep), base);
        priority.ComputeJacobianAndTask();
        const Math::MatMxN plus = priority.GetTask();
        problem.SetChainValue(dof, base.Row(dof)[0] - static_cast<float>(kStep), base);
        priority.ComputeJacobianAndTask();
        const Math::MatMxN minus = priority.GetTask();
        problem.SetChainValue(dof, base.Row(dof)[0], base);
        // The task is what remains to reach the goal, so a turn that adds to the current rotation
        // reduces it; hence the minus sign.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(jacobian.Row(dof)[3 + c], -(plus.Row(3 + c)[0] - minus.Row(3 + c)[0]) / (2.0 * kStep), 5e-3) << dof << " " << c;
    }
}

TEST(EffectorJacobian, SixDOFTranslationRowsAreConstraintAxesForPositionOnly)
{
    ChainProblem problem(true);
    std::mt19937 random(3);
    Testing::RandomPose(*problem.arm.skel, random);
    auto& priority = *problem.layer->GetPriorityLayers().front();
    priority.ComputeJacobianAndTask();
    const auto& sixDOF = problem.arm.joints[1];
    // Rows d to d + 2 are this joint's rotation DOFs and d + 3 to d + 5 its translations.
    const int d = sixDOF->GetChainDOFIndex();
    const Math::Mat3x3 axes = sixDOF->GetConstraintFrameMatrix().ToMat3x3();
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) {
            // Moving the joint one unit along a constraint axis carries the point one unit along
            // it, so the row is the axis itself. The same move turns nothing, so the orientation
            // part is exactly zero.
            EXPECT_NEAR(priority.GetJacobian().Row(d + 3 + k)[c], axes.Row(k)[c], 1e-6);
            EXPECT_EQ(priority.GetJacobian().Row(d + 3 + k)[3 + c], 0.0f);
        }
}

TEST(EffectorTask, ZeroAtGoalAndQuarterTurnAboutWorldZ)
{
    ChainProblem problem(false);
    auto position = problem.node->GetPositionEffector();
    auto orientation = problem.node->GetOrientationEffector();
    position->SetGoal(position->GetCurrentPosition());
    // A quaternion holds the half angle, so the sine and cosine of pi / 4 describe a turn of pi /
    // 2 about z.
    const Math::Mat3x3 quarter = Math::Quaternion(0.0, 0.0, std::sin(std::numbers::pi / 4), std::cos(std::numbers::pi / 4)).ToMat3x3();
    orientation->SetGoal(orientation->GetCurrentRotation().Multiply(quarter));
    Math::MatMxN task(6, 1);
    position->ComputeTaskError(task);
    orientation->ComputeTaskError(task);
    EXPECT_EQ(position->GetErrorNorm(), 0.0);
    EXPECT_NEAR(orientation->GetErrorNorm(), std::numbers::pi / 2, 1e-9);
    // Row 5 is the z component of the orientation rows 3 to 5 and carries the whole turn. The
    // absolute value leaves its sign open.
    EXPECT_NEAR(std::abs(task.Row(5)[0]), std::numbers::pi / 2, 1e-6);
}

TEST(EffectorJacobian, SmallAngleFormsAreTheLimitsOfTheGeneralOnes)
{
    // Both vectors have the same direction, with lengths of about 3.7e-6 and 3.7e-4. Their results
    // must agree within 1e-3, so a change of formula between these lengths may not cause a jump.
    const Math::Vec3 tiny(2e-6, -3e-6, 1e-6);
    const Math::Vec3 small(2e-4, -3e-4, 1e-4);
    const Math::Vec3 p(0.3, 1.0, -0.4);
    const Math::Mat3x3 pointTiny = RotatedPointJacobianOfRotationVector(tiny, p);
    const Math::Mat3x3 pointSmall = RotatedPointJacobianOfRotationVector(small, p);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(pointTiny.m[i], pointSmall.m[i], 1e-3);
    const Math::Mat3x3 a = AngularVelocityOfRotationVector(tiny);
    const Math::Mat3x3 b = AngularVelocityOfRotationVector(small);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], 1e-3);
    // At zero the angular velocity is the rotation vector's own rate.
    const Math::Mat3x3 zero = AngularVelocityOfRotationVector(Math::Vec3());
    // The expected matrix is the identity: 1 on the diagonal and 0 elsewhere, with no division by
    // the zero angle spoiling it.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(zero.Row(i)[k], i == k ? 1.0 : 0.0, 1e-12);
}

} // namespace
} // namespace TAVO::IKSolver
