#pragma once
// What the mapping and transfer algorithms need of the scene: joints and the nodes around them named
// by UUID, their hierarchy, world and local transforms, and the rest postures. The scene-graph side
// (retarget/nodes/SceneJoints) implements it over live nodes, so a rotation written here is seen by
// the next world-transform read below that joint. Callers hold the scene mutex.
#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/values/ik/RefPostures.h"

#include <cstddef>
#include <string>
#include <vector>

namespace TAVO::Retarget {

class RetargetJoints {
public:
    virtual ~RetargetJoints() = default;

    virtual bool Exists(const std::string& uuid) const = 0;
    // A node whose object is a joint.
    virtual bool IsJoint(const std::string& uuid) const = 0;
    // The "Parent" value; empty when the node has none or does not exist.
    virtual std::string Parent(const std::string& uuid) const = 0;
    // The nodes whose "Parent" is connected to this node, in the graph's order.
    virtual std::vector<std::string> Children(const std::string& uuid) const = 0;
    virtual bool Visible(const std::string& uuid) const = 0;
    // The joint's "Skeleton" and a skeleton's "Root" values (empty when absent).
    virtual std::string Skeleton(const std::string& joint) const = 0;
    virtual std::string Root(const std::string& skeleton) const = 0;
    virtual std::string Name(const std::string& uuid) const = 0;
    // Length of the bone path between the two nodes; -1 across trees.
    virtual double PathLength(const std::string& a, const std::string& b) const = 0;
    // Brings the node up to date ("ForceUpdate").
    virtual void Refresh(const std::string& uuid) = 0;
    virtual Math::Mat4x4 World(const std::string& uuid) const = 0;
    virtual Math::Mat4x4 Local(const std::string& uuid) const = 0;
    virtual Math::Quaternion Rotation(const std::string& joint) const = 0;
    virtual void SetRotation(const std::string& joint, const Math::Quaternion& rotation) = 0;
    virtual void SetTranslation(const std::string& joint, const Math::Vec3& translation) = 0;
    virtual int AnatomicalType(const std::string& joint) const = 0;
    virtual void SetAnatomicalType(const std::string& joint, int type) = 0;
    virtual void SetRecruitmentLevel(const std::string& joint, int level) = 0;
    // The saved rest postures ("RestPostures").
    virtual IKSolver::RefPostures RestPostures() const = 0;
    // How many nodes the scene holds: no climb up "Parent" takes more steps than this.
    virtual std::size_t NodeCount() const = 0;

    // A temporary IK effector on the joint for one solve: position and orientation, priority 0, the
    // position goal given, the orientation goal the joint's current world rotation. Empty when the
    // joint cannot take one.
    virtual std::string CreateTemporaryEffector(const std::string& joint, const Math::Vec3& goal) = 0;
    // One solve of the default IK handler with every enabled effector, reference postures on (left on).
    virtual void SolveIKOnce() = 0;
    virtual void DeleteTemporaryEffector(const std::string& effector) = 0;
};

// The translation row and the rotation block of the node's world transform.
inline Math::Vec3 WorldPosition(const RetargetJoints& joints, const std::string& uuid)
{
    return joints.World(uuid).GetTranslation();
}
inline Math::Mat3x3 WorldRotationBlock(const RetargetJoints& joints, const std::string& uuid)
{
    return joints.World(uuid).ToMat3x3();
}

// The number of joint nodes met climbing "Parent" from uuid (itself included) until a node that is
// not a joint; bounded by the node count, so a loop in a damaged scene ends.
inline int JointDepth(const RetargetJoints& joints, std::string uuid)
{
    int depth = 0;
    for (std::size_t steps = 0; steps <= joints.NodeCount() && joints.IsJoint(uuid); ++steps) {
        uuid = joints.Parent(uuid);
        ++depth;
    }
    return depth;
}

} // namespace TAVO::Retarget
