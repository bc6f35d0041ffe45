#pragma once
// IK tasks of three rows on one joint. An effector writes its block of its priority layer's
// transposed Jacobian (one row per DOF of the solution layer, its three columns from
// BlockOffset) and its rows of the task vector, from the live skeleton, from the posture
// tables of one frame, or from a pair of local/world matrix maps. It reads joints and
// tables and writes only the caller's matrices, so effectors of different layers may run on
// different tasks at once. The owning IKEffector node rebuilds the chain and hands each task
// a copy.
#include "core/math/Mat3x3.h"
#include "core/math/MatMxN.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/ik/JacobianBlocks.h"
#include "core/objectmodel/ik/PostureTables.h"
#include "core/objectmodel/skeleton/Joint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::Animation {
class Trajectory;
}

namespace TAVO::IKSolver {


class IKEffector;

using JointChain = std::vector<JointPtr>;

// The goal a task is solved toward in one solution layer: a position effector reads position,
// an orientation effector rotation (a row-vector rotation matrix).
struct EffectorGoal {
    Math::Vec3 position;
    Math::Mat3x3 rotation;
};

class Effector {
public:
    Effector() = default;
    virtual ~Effector();

    virtual void ComputeJacobian(Math::MatMxN& jacobian) = 0;
    virtual void ComputeTaskError(Math::MatMxN& task) = 0;
    virtual void ComputeJacobianForFrame(Math::MatMxN& jacobian, const FrameWorldTransforms* worldTransforms,
                                         const FrameRotations* rotations, const FrameTranslations* translations, double frame) = 0;
    virtual void ComputeTaskErrorForFrame(Math::MatMxN& task, const FrameWorldTransforms* worldTransforms,
                                          const FrameRotations* rotations, const FrameTranslations* translations, double frame) = 0;
    // Both outputs receive the same values. locals is part of the signature for symmetry
    // with the Jacobian; the task reads only worlds.
    virtual void ComputeJacobianForPosture(Math::MatMxN& jacobian, Math::MatMxN& jacobian2,
                                           const JointMatrixMap& locals, const JointMatrixMap& worlds) = 0;
    virtual void ComputeTaskErrorForPosture(Math::MatMxN& task, Math::MatMxN& task2,
                                            const JointMatrixMap& locals, const JointMatrixMap& worlds) = 0;

    // The task rows toward a goal the caller holds, from the live skeleton or from the world
    // matrices of one frame. They change nothing but task and return the error norm, so one
    // effector may serve layers of different frames on different tasks at once.
    virtual double ComputeTaskErrorToward(Math::MatMxN& task, const EffectorGoal& goal) const = 0;
    virtual double ComputeTaskErrorForFrameToward(Math::MatMxN& task, const FrameWorldTransforms* worldTransforms, double frame,
                                                  const EffectorGoal& goal) const = 0;
    // The effector's own goal: the static one, or GetGoalAtFrame(frame).
    virtual EffectorGoal StaticGoal() const = 0;
    virtual EffectorGoal GoalAtFrame(double frame) const = 0;

    int GetPriority() const { return Priority; }
    void SetPriority(int p) { Priority = p; }
    double GetWeight() const { return Weight; }
    void SetWeight(double w) { Weight = w; }
    double GetErrorNorm() const { return ErrorNorm; }
    JointPtr GetJoint() const { return EffectorJoint; }
    void SetJoint(const JointPtr& j) { EffectorJoint = j; }
    // The effector's joint, then its recruited ancestors upwards: a copy of the owning
    // IKEffector's chain, handed over whenever the node rebuilds it.
    void SetJointChain(const JointChain& chain) { ChainJoints = chain; }
    const JointChain& GetJointChain() const { return ChainJoints; }
    // The owning node is held weakly: it holds this effector, and a strong link back
    // would keep both alive forever.
    std::shared_ptr<IKEffector> GetIKEffector() const;
    void SetIKEffector(const std::shared_ptr<IKEffector>& owner);
    int GetSkelID() const { return SkelID; }
    void SetSkelID(int id) { SkelID = id; }
    int GetRowOffset() const { return BlockOffset; }
    void SetRowOffset(int offset) { BlockOffset = offset; }
    int GetRows() const { return BlockSize; }

    // Scales the rows of m that belong to the chain joints' DOFs by their IK weights:
    // rotation rows by IKRotWeight, six-DOF translation rows by IKTransWeight.
    void ApplyJointWeights(Math::MatMxN& m) const;

protected:
    // The chain joints that contribute rows to a jacobian of dofRows rows: constrained,
    // with a chain DOF index whose rows fit. fn(joint, constraint, firstRow).
    template <class Fn>
    void ForEachSolvedChainJoint(uint32_t dofRows, Fn&& fn) const
    {
        for (const JointPtr& j : GetJointChain()) {
            const auto constraint = j ? j->GetAnatomicalJoint() : nullptr;
            if (!constraint)
                continue;
            const int d = j->GetChainDOFIndex();
            if (d < 0 || d + constraint->GetDOFCount() > static_cast<int>(dofRows))
                continue;
            fn(j, *constraint, d);
        }
    }
    // Clears this effector's columns of jacobian, then calls write(jacobian, firstRow,
    // constraint, pose) for every solved chain joint, its pose given by poseOf(joint, constraint).
    template <class PoseOf, class Write>
    void WriteChainJacobian(Math::MatMxN& jacobian, PoseOf&& poseOf, Write&& write) const
    {
        if (!BlockFits(jacobian.cols))
            return;
        ClearColumns(jacobian, BlockOffset, BlockSize);
        if (!EffectorJoint)
            return;
        ForEachSolvedChainJoint(jacobian.rows, [&](const JointPtr& j, const Skeleton::AnatomicalJoint& constraint, int d) {
            write(jacobian, d, constraint, poseOf(j, constraint));
        });
    }
    // The pose sources of the three Jacobian variants.
    static ChainJointPose LivePose(const JointPtr& j, const Skeleton::AnatomicalJoint& constraint);
    // One frame's maps of the posture tables (null where a table or the frame is missing),
    // found once for a whole chain.
    struct FrameMaps {
        const JointMatrixMap* worlds;
        const JointRotationMap* rotations;
        const JointVectorMap* translations;
    };
    static FrameMaps FrameMapsAt(const FrameWorldTransforms* worlds, const FrameRotations* rotations,
                                 const FrameTranslations* translations, double frame);
    static ChainJointPose FramePose(const JointPtr& j, const Skeleton::AnatomicalJoint& constraint, const FrameMaps& maps);
    static ChainJointPose MapPose(const JointPtr& j, const Skeleton::AnatomicalJoint& constraint, const JointMatrixMap& locals,
                                  const JointMatrixMap& worlds);
    // The world matrix of this effector's joint at a frame, or in a world map.
    Math::Mat4x4 JointWorldAtFrame(const FrameWorldTransforms* worlds, double frame) const;
    Math::Mat4x4 JointWorldIn(const JointMatrixMap& worlds) const;
    // Copies this effector's columns (or task rows) from one matrix into another of the same shape.
    void CopyColumns(const Math::MatMxN& from, Math::MatMxN& to) const;
    void CopyTaskRows(const Math::MatMxN& from, Math::MatMxN& to) const;
    // The trajectory whose curves give this effector's goals: its owner's, when the owner is a
    // trajectory effector and was handed one; null otherwise.
    std::shared_ptr<Animation::Trajectory> FindGoalTrajectory() const;

    // Whether this effector's three columns (or rows) fit a matrix of that many.
    bool BlockFits(uint32_t count) const { return BlockOffset >= 0 && BlockOffset + BlockSize <= static_cast<int>(count); }
    // Writes e into task rows BlockOffset.. and returns its length (the error norm).
    double WriteTaskRows(Math::MatMxN& task, const Math::Vec3& e) const;
    // The same, storing the length as the error norm.
    void WriteTask(Math::MatMxN& task, const Math::Vec3& e) { ErrorNorm = WriteTaskRows(task, e); }

public:
    // The archived members, in archive order (the archive bodies and their tests use them).
    int32_t BlockOffset = 0; // first task row in the priority layer
    int32_t BlockSize = 3;   // task rows
    int32_t Priority = 0;    // larger is solved first
    int32_t SkelID = 0;
    double Weight = 1.0;
    JointPtr EffectorJoint;
    std::weak_ptr<Base::BaseNode> OwnerNode; // the IKEffector that holds this task
    double ErrorNorm = 0.0;                  // length of the last task error, before weighting
    JointChain ChainJoints;                  // not archived: the owner hands it over again
};

// A task that a point carried by a joint reach a goal position.
class PositionEffector : public Effector {
public:
    PositionEffector() = default;
    ~PositionEffector() override;

    void ComputeJacobian(Math::MatMxN& jacobian) override;
    void ComputeTaskError(Math::MatMxN& task) override;
    void ComputeJacobianForFrame(Math::MatMxN& jacobian, const FrameWorldTransforms* worldTransforms,
                                 const FrameRotations* rotations, const FrameTranslations* translations, double frame) override;
    void ComputeTaskErrorForFrame(Math::MatMxN& task, const FrameWorldTransforms* worldTransforms,
                                  const FrameRotations* rotations, const FrameTranslations* translations, double frame) override;
    void ComputeJacobianForPosture(Math::MatMxN& jacobian, Math::MatMxN& jacobian2,
                                   const JointMatrixMap& locals, const JointMatrixMap& worlds) override;
    void ComputeTaskErrorForPosture(Math::MatMxN& task, Math::MatMxN& task2,
                                    const JointMatrixMap& locals, const JointMatrixMap& worlds) override;
    double ComputeTaskErrorToward(Math::MatMxN& task, const EffectorGoal& goal) const override;
    double ComputeTaskErrorForFrameToward(Math::MatMxN& task, const FrameWorldTransforms* worldTransforms, double frame,
                                          const EffectorGoal& goal) const override;
    EffectorGoal StaticGoal() const override;
    EffectorGoal GoalAtFrame(double frame) const override;

    Math::Vec3 GetGoal() const { return GoalPosition; }
    void SetGoal(const Math::Vec3& g) { GoalPosition = g; }
    // The point, in the joint's frame, that is to reach the goal.
    Math::Vec3 GetOffset() const { return EndPosition; }
    void SetOffset(const Math::Vec3& o) { EndPosition = o; }
    // The offset carried by the joint's world transform (the offset itself without a joint).
    Math::Vec3 GetCurrentPosition() const;
    // The trajectory's position at frame for a trajectory effector, else the goal.
    Math::Vec3 GetGoalAtFrame(double frame) const;

private:
    void WriteJacobianAt(Math::MatMxN& jacobian, const Math::Vec3& point, int d, const Skeleton::AnatomicalJoint& constraint,
                         const ChainJointPose& pose) const;

public:
    // Archived after the Effector members.
    Math::Vec3 GoalPosition;
    Math::Vec3 EndPosition; // the offset
};

// A task that a joint's world rotation reach a goal rotation (a row-vector rotation matrix).
class OrientationEffector : public Effector {
public:
    OrientationEffector();
    ~OrientationEffector() override;

    void ComputeJacobian(Math::MatMxN& jacobian) override;
    void ComputeTaskError(Math::MatMxN& task) override;
    void ComputeJacobianForFrame(Math::MatMxN& jacobian, const FrameWorldTransforms* worldTransforms,
                                 const FrameRotations* rotations, const FrameTranslations* translations, double frame) override;
    void ComputeTaskErrorForFrame(Math::MatMxN& task, const FrameWorldTransforms* worldTransforms,
                                  const FrameRotations* rotations, const FrameTranslations* translations, double frame) override;
    void ComputeJacobianForPosture(Math::MatMxN& jacobian, Math::MatMxN& jacobian2,
                                   const JointMatrixMap& locals, const JointMatrixMap& worlds) override;
    void ComputeTaskErrorForPosture(Math::MatMxN& task, Math::MatMxN& task2,
                                    const JointMatrixMap& locals, const JointMatrixMap& worlds) override;
    double ComputeTaskErrorToward(Math::MatMxN& task, const EffectorGoal& goal) const override;
    double ComputeTaskErrorForFrameToward(Math::MatMxN& task, const FrameWorldTransforms* worldTransforms, double frame,
                                          const EffectorGoal& goal) const override;
    EffectorGoal StaticGoal() const override;
    EffectorGoal GoalAtFrame(double frame) const override;

    Math::Mat3x3 GetGoal() const { return GoalRotation; }
    void SetGoal(const Math::Mat3x3& g) { GoalRotation = g; }
    // Upper-left 3 x 3 of the joint's world transform (the identity without a joint).
    Math::Mat3x3 GetCurrentRotation() const;
    // The trajectory's rotation at frame for a trajectory effector, else the goal.
    Math::Mat3x3 GetGoalAtFrame(double frame) const;
    // The world rotation vector that takes current to goal: log(currentᵀ x goal).
    static Math::Vec3 RotationError(const Math::Mat3x3& current, const Math::Mat3x3& goal);

private:
    void WriteJacobianAt(Math::MatMxN& jacobian, int d, const ChainJointPose& pose) const;

public:
    // Archived after the Effector members.
    Math::Mat3x3 GoalRotation; // the identity after construction
};

} // namespace TAVO::IKSolver
