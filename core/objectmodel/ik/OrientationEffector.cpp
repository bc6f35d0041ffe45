/*
 * Expresses how far a joint's world rotation is from its goal as a rotation vector, and fills the
 * Jacobian blocks telling how each chain joint turns that joint. The same pair of steps serves the
 * live skeleton, one frame of the pose tables and a posture given as matrix maps; these differ
 * only in where poses and goal come from. RotationError and WriteJacobianAt do the arithmetic for
 * all of them. A task and a Jacobian used together must therefore be taken from the same pose.
 */
#include "core/objectmodel/ik/Effector.h"

#include "core/animation/Trajectory.h"
#include "core/curves/InterpBezierAC.h"
#include "core/math/Quaternion.h"

namespace TAVO::IKSolver {

OrientationEffector::OrientationEffector()
{
    GoalRotation.SetIdentity();
}

OrientationEffector::~OrientationEffector() = default;

Math::Mat3x3 OrientationEffector::GetCurrentRotation() const
{
    return EffectorJoint ? EffectorJoint->GetWorldTransform().ToMat3x3() : Math::Mat4x4().ToMat3x3();
}

// The curve's rotation is transposed to match the layout of GoalRotation and of the current
// rotation; without that, RotationError would compare a rotation with an inverse. With no
// trajectory or no rotation curve the fixed goal applies.
Math::Mat3x3 OrientationEffector::GetGoalAtFrame(double frame) const
{
    if (const auto trajectory = FindGoalTrajectory(); trajectory && trajectory->GetRCurve())
        return trajectory->GetRCurve()->Evaluate(frame, Math::InterpolationType::Slerp, false).ToMat3x3().Transpose();
    return GoalRotation;
}

// The transpose stands in for the inverse, so current must be a pure rotation. Equal inputs give
// the identity and a zero vector; 30 and 90 degrees about one axis leave a turn of 60 degrees.
Math::Vec3 OrientationEffector::RotationError(const Math::Mat3x3& current, const Math::Mat3x3& goal)
{
    return current.Transpose().Multiply(goal).ToQuaternion().ToRotationVector();
}

// Fills rows d to d + 2, one per rotation-vector component. At a zero rotation vector the angular
// velocity block is the identity, so row d + i is simply constraint axis i in world coordinates.
void OrientationEffector::WriteJacobianAt(Math::MatMxN& jacobian, int d, const ChainJointPose& pose) const
{
    WriteJacobianBlock(jacobian, d, BlockOffset, AngularVelocityOfRotationVector(pose.frame.rotationVector), pose.frame.axes);
}

void OrientationEffector::ComputeJacobian(Math::MatMxN& jacobian)
{
    WriteChainJacobian(jacobian, &Effector::LivePose,
                       [&](Math::MatMxN& m, int d, const auto&, const ChainJointPose& pose) { WriteJacobianAt(m, d, pose); });
}

void OrientationEffector::ComputeTaskError(Math::MatMxN& task)
{
    ErrorNorm = ComputeTaskErrorToward(task, StaticGoal());
}

// Leaves ErrorNorm alone and returns the norm instead, so a caller can measure against another
// goal without changing the effector.
double OrientationEffector::ComputeTaskErrorToward(Math::MatMxN& task, const EffectorGoal& goal) const
{
    return WriteTaskRows(task, RotationError(GetCurrentRotation(), goal.rotation));
}

EffectorGoal OrientationEffector::StaticGoal() const { return {{}, GoalRotation}; }

EffectorGoal OrientationEffector::GoalAtFrame(double frame) const { return {{}, GetGoalAtFrame(frame)}; }

void OrientationEffector::ComputeJacobianForFrame(Math::MatMxN& jacobian, const FrameWorldTransforms* worldTransforms,
                                                  const FrameRotations* rotations, const FrameTranslations* translations, double frame)
{
    const FrameMaps maps = FrameMapsAt(worldTransforms, rotations, translations, frame);
    WriteChainJacobian(
        jacobian, [&](const JointPtr& j, const Skeleton::AnatomicalJoint& c) { return FramePose(j, c, maps); },
        [&](Math::MatMxN& m, int d, const auto&, const ChainJointPose& pose) { WriteJacobianAt(m, d, pose); });
}

void OrientationEffector::ComputeTaskErrorForFrame(Math::MatMxN& task, const FrameWorldTransforms* worldTransforms,
                                                   const FrameRotations* /*rotations*/, const FrameTranslations* /*translations*/, double frame)
{
    ErrorNorm = ComputeTaskErrorForFrameToward(task, worldTransforms, frame, GoalAtFrame(frame));
}

double OrientationEffector::ComputeTaskErrorForFrameToward(Math::MatMxN& task, const FrameWorldTransforms* worldTransforms, double frame,
                                                           const EffectorGoal& goal) const
{
    return WriteTaskRows(task, RotationError(JointWorldAtFrame(worldTransforms, frame).ToMat3x3(), goal.rotation));
}

void OrientationEffector::ComputeJacobianForPosture(Math::MatMxN& jacobian, Math::MatMxN& jacobian2,
                                                    const JointMatrixMap& locals, const JointMatrixMap& worlds)
{
    WriteChainJacobian(
        jacobian, [&](const JointPtr& j, const Skeleton::AnatomicalJoint& c) { return MapPose(j, c, locals, worlds); },
        [&](Math::MatMxN& m, int d, const auto&, const ChainJointPose& pose) { WriteJacobianAt(m, d, pose); });
    CopyColumns(jacobian, jacobian2);
}

// Aims at the fixed GoalRotation even when a goal trajectory exists, since a posture carries no
// frame to evaluate it at.
void OrientationEffector::ComputeTaskErrorForPosture(Math::MatMxN& task, Math::MatMxN& task2,
                                                     const JointMatrixMap& /*locals*/, const JointMatrixMap& worlds)
{
    WriteTask(task, RotationError(JointWorldIn(worlds).ToMat3x3(), GoalRotation));
    CopyTaskRows(task, task2);
}

} // namespace TAVO::IKSolver
