#pragma once
// The object-model node of one IK effector (node type 6): a position and an orientation
// task on the same joint, which of them take part in solves (the effector type), the
// user-facing flags, and the joint chain both tasks work on. A type change only moves a
// task between its active and parked slot, so goals and joints survive it.
#include "core/math/Mat3x3.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/values/ik/IKEnums.h"
#include "core/objectmodel/ik/Effector.h"

#include <memory>
#include <string>

namespace TAVO::IKSolver {

class IKEffector : public Base::BaseNode {
public:
    // Type None, no tasks, enabled; the blank form (empty name) is what archive loading fills.
    IKEffector();
    explicit IKEffector(std::string name);
    IKEffector(std::string name, EffectorType type, std::shared_ptr<PositionEffector> position,
               std::shared_ptr<OrientationEffector> orientation);
    ~IKEffector() override;

    EffectorType GetEffectorType() const { return Type; }
    // False when t is the current type. Any other value is stored; 0 to 3 also move the
    // tasks between their slots.
    bool SetEffectorType(EffectorType t);

    // The task, active or parked.
    std::shared_ptr<PositionEffector> GetPositionEffector() const;
    std::shared_ptr<OrientationEffector> GetOrientationEffector() const;
    // The task when it takes part in solves, else null.
    std::shared_ptr<PositionEffector> GetActivePositionEffector() const { return ActivePositionEffector; }
    std::shared_ptr<OrientationEffector> GetActiveOrientationEffector() const { return ActiveOrientationEffector; }

    void SetPositionGoal(const Math::Vec3& goal);
    void SetOrientationGoal(const Math::Mat3x3& goal);
    // Sets the joint of both tasks; the chain is rebuilt by UpdateJointChain.
    void SetJoint(const JointPtr& joint);
    // The task's joint, then its constrained ancestors within its RecruitmentLevel steps
    // (joints without a constraint are stepped over, a non-joint parent ends the walk).
    void UpdateJointChain();
    const std::vector<JointPtr>& GetJointChain() const { return JointChain; }

    JointPtr GetEndJoint() const { return EndJoint; }
    bool GetEnabled() const { return Enabled; }
    void SetEnabled(bool e) { Enabled = e; }
    bool GetNonSticky() const { return NonSticky; }
    void SetNonSticky(bool n) { NonSticky = n; }
    bool GetSelected() const { return Selected; }
    void SetSelected(bool s) { Selected = s; }
    bool GetTrajectoryEffector() const { return AuxiliaryFlag; }
    void SetTrajectoryEffector(bool t) { AuxiliaryFlag = t; }
    std::string GetTrajectoryUUID() const { return TrajectoryUUID; }
    void SetTrajectoryUUID(const std::string& uuid) { TrajectoryUUID = uuid; }
    // The trajectory whose curves give a trajectory effector's goals at a frame, handed over by
    // whoever reads the graph (not archived: the UUID above names it again).
    const std::shared_ptr<Animation::Trajectory>& GetGoalTrajectory() const { return GoalTrajectory; }
    void SetGoalTrajectory(std::shared_ptr<Animation::Trajectory> trajectory) { GoalTrajectory = std::move(trajectory); }

private:
    JointPtr TaskJoint() const;

public:
    // The archived members, in archive order (the archive bodies and their tests use them).
    EffectorType Type = EffectorType::None;
    std::shared_ptr<PositionEffector> ActivePositionEffector;
    std::shared_ptr<PositionEffector> ParkedPositionEffector;
    std::shared_ptr<OrientationEffector> ActiveOrientationEffector;
    std::shared_ptr<OrientationEffector> ParkedOrientationEffector;
    JointPtr EndJoint;
    std::vector<JointPtr> JointChain;
    bool Selected = false;
    bool NonSticky = false;
    bool Enabled = true;
    bool AuxiliaryFlag = false; // the goals follow a trajectory (a trajectory effector)
    std::string TrajectoryUUID;

private:
    std::shared_ptr<Animation::Trajectory> GoalTrajectory;
};

} // namespace TAVO::IKSolver
