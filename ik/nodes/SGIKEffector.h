#pragma once
// SGIKEffector: the node of one IK effector. It mirrors the effector's type, goals, flags, priority
// and target joint into attributes, hands every edit to the IKEffector when it evaluates, and puts
// its "WorldTransform" at the position goal (or at the end joint for an orientation-only effector);
// goals are world values, so "ParentWorldTransform" does not move it. The IK handler node gathers
// these nodes and solves.
//
// Locking: no lock of its own; callers hold GlobalSceneMutex.
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "scenegraph/core/SGBaseNode.h"

#include <memory>
#include <string>

namespace TAVO::IKSolver {
class IKEffector;
}

namespace TAVO::SG {

class SGIKEffector : public SGBaseNode {
public:
    // A node around any other object logs the mistake and wraps a new effector of its name.
    explicit SGIKEffector(std::shared_ptr<Base::BaseNode> object);
    ~SGIKEffector() override;

    // The object the node factory makes: both parts active (type 3), each owned by the new effector;
    // the joint is bound later through "Joint".
    static std::shared_ptr<Base::BaseNode> MakeObject(const std::string& name, int typeId);

    // Copies the stash pair into the saved pair.
    void StashAttribVal() override;
    int GetType() override;
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override;

    // The rotation goal saved at the last stash (the rotate gizmo composes its drag with it).
    Math::Quaternion GetStashedRotGoal() const { return savedRotGoal; }
    Math::Vec3 GetStashedTransGoal() const { return savedTransGoal; }
    IKSolver::IKEffector* GetIKEffector() const { return Effector.get(); }

private:
    // Binds the joint named by uuid (when it changed since the last bind) and rebuilds the chain.
    void BindJoint(const std::string& uuid);

    std::shared_ptr<IKSolver::IKEffector> Effector;
    Math::Mat4x4 worldMatrix;
    std::string cachedJointUUID;
    Math::Vec3 stashTransGoal;
    Math::Vec3 savedTransGoal;
    Math::Quaternion stashRotGoal;
    Math::Quaternion savedRotGoal;
};

} // namespace TAVO::SG
