/*
 * Measures the world offset from a point fixed to a joint to its goal, and fills the Jacobian
 * blocks telling how each chain joint moves that point. The live, per-frame and per-posture
 * variants first find the point in their own pose, then hand it to WriteJacobianAt for every joint
 * visited, or subtract it from the goal for the task. Both halves must use the same pose, or the
 * Jacobian describes motion of a different point than the error does.
 */
#include "core/objectmodel/ik/Effector.h"

#include "core/animation/Trajectory.h"
#include "core/curves/InterpBezierAC.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"

namespace TAVO::IKSolver {

PositionEffector::~PositionEffector() = default;

// EndPosition is an offset in the joint's own space, carried to the world by the joint's matrix.
// Without a joint it is returned unchanged, as if already in world coordinates.
Math::Vec3 PositionEffector::GetCurrentPosition() const
{
    return EffectorJoint ? EndPosition.MultiplyMat4x4(EffectorJoint->GetWorldTransform()) : EndPosition;
}

Math::Vec3 PositionEffector::GetGoalAtFrame(double frame) const
{
    if (const auto trajectory = FindGoalTrajectory(); trajectory && trajectory->GetTCurve())
        return trajectory->GetTCurve()->Evaluate(frame, Math::InterpolationType::Bezier, false);
    return GoalPosition;
}

// Rotation fills rows d to d + 2. With a zero rotation vector and p = (2, 0, 0), row d is zero
// because turning about axis 0 cannot move a point on it, while the other two rows grow with the
// distance 2.
void PositionEffector::WriteJacobianAt(Math::MatMxN& jacobian, const Math::Vec3& point, int d,
                                       const Skeleton::AnatomicalJoint& constraint, const ChainJointPose& pose) const
{
    const Math::Vec3 p = PosedPointInConstraintFrame(constraint, pose.world, point);
    WriteJacobianBlock(jacobian, d, BlockOffset, RotatedPointJacobianOfRotationVector(pose.frame.rotationVector, p), pose.frame.axes);
    // Only a six-DOF joint can translate; it then owns rows d + 3 to d + 5 as well, and writing
    // them for another type would overrun into rows that are not its own.
    if (constraint.GetAnatomicalType() == static_cast<int>(Skeleton::AnatomicalType::SixDOF))
        WriteTranslationBlock(jacobian, d + 3, BlockOffset, pose.frame.axes);
}

void PositionEffector::ComputeJacobian(Math::MatMxN& jacobian)
{
    // Computed once before the walk: every chain joint moves this same end point, not its own
    // origin.
    const Math::Vec3 point = GetCurrentPosition();
    WriteChainJacobian(jacobian, &Effector::LivePose, [&](Math::MatMxN& j, int d, const auto& c, const ChainJointPose& pose) {
        WriteJacobianAt(j, point, d, c, pose);
    });
}

void PositionEffector::ComputeTaskError(Math::MatMxN& task)
{
    ErrorNorm = ComputeTaskErrorToward(task, StaticGoal());
}

double PositionEffector::ComputeTaskErrorToward(Math::MatMxN& task, const EffectorGoal& goal) const
{
    return WriteTaskRows(task, goal.position.Subtract(GetCurrentPosition()));
}

EffectorGoal PositionEffector::StaticGoal() const { return {GoalPosition, {}}; }

EffectorGoal PositionEffector::GoalAtFrame(double frame) const { return {GetGoalAtFrame(frame), {}}; }

void PositionEffector::ComputeJacobianForFrame(Math::MatMxN& jacobian, const FrameWorldTransforms* worldTransforms,
                                               const FrameRotations* rotations, const FrameTranslations* translations, double frame)
{
    const Math::Vec3 point = EndPosition.MultiplyMat4x4(JointWorldAtFrame(worldTransforms, frame));
    const FrameMaps maps = FrameMapsAt(worldTransforms, rotations, translations, frame);
    WriteChainJacobian(
        jacobian, [&](const JointPtr& j, const Skeleton::AnatomicalJoint& c) { return FramePose(j, c, maps); },
        [&](Math::MatMxN& m, int d, const auto& c, const ChainJointPose& pose) { WriteJacobianAt(m, point, d, c, pose); });
}

// The rotation and translation tables go unused because the world matrix alone places the point;
// the Jacobian needs them for each joint's pose.
void PositionEffector::ComputeTaskErrorForFrame(Math::MatMxN& task, const FrameWorldTransforms* worldTransforms,
                                                const FrameRotations* /*rotations*/, const FrameTranslations* /*translations*/, double frame)
{
    ErrorNorm = ComputeTaskErrorForFrameToward(task, worldTransforms, frame, GoalAtFrame(frame));
}

double PositionEffector::ComputeTaskErrorForFrameToward(Math::MatMxN& task, const FrameWorldTransforms* worldTransforms, double frame,
                                                        const EffectorGoal& goal) const
{
    return WriteTaskRows(task, goal.position.Subtract(EndPosition.MultiplyMat4x4(JointWorldAtFrame(worldTransforms, frame))));
}

void PositionEffector::ComputeJacobianForPosture(Math::MatMxN& jacobian, Math::MatMxN& jacobian2,
                                                 const JointMatrixMap& locals, const JointMatrixMap& worlds)
{
    // The point comes from worlds, not the live joint, so that it agrees with the poses MapPose
    // supplies.
    const Math::Vec3 point = EndPosition.MultiplyMat4x4(JointWorldIn(worlds));
    WriteChainJacobian(
        jacobian, [&](const JointPtr& j, const Skeleton::AnatomicalJoint& c) { return MapPose(j, c, locals, worlds); },
        [&](Math::MatMxN& m, int d, const auto& c, const ChainJointPose& pose) { WriteJacobianAt(m, point, d, c, pose); });
    CopyColumns(jacobian, jacobian2);
}

void PositionEffector::ComputeTaskErrorForPosture(Math::MatMxN& task, Math::MatMxN& task2,
                                                  const JointMatrixMap& /*locals*/, const JointMatrixMap& worlds)
{
    WriteTask(task, GoalPosition.Subtract(EndPosition.MultiplyMat4x4(JointWorldIn(worlds))));
    CopyTaskRows(task, task2);
}

} // namespace TAVO::IKSolver
