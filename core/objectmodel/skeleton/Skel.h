#pragma once
// A skeleton: the joints below one root joint, and the flat DOF vector the IK solvers
// read and write. The joint list holds the root, then every joint that reaches it
// through joints only, depth-first in child-list order; each joint's values start at
// its SkelDOFIndex. An IK joint set (JointSet) has its own, smaller DOF vector, laid
// out by ChainDOFIndex in set order.
#include "core/archive/ArchiveAccess.h"
#include "core/math/MatMxN.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/skeleton/Joint.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace TAVO::Skeleton {

// The joints recruited by the IK layers, ordered by address.
using JointSet = std::set<std::shared_ptr<Joint>>;

class Skel : public Base::BaseNode, public std::enable_shared_from_this<Skel> {
public:
    explicit Skel(std::string name);
    Skel(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)
    ~Skel() override;

    std::shared_ptr<Joint> GetRoot() const { return Root; }
    void SetRoot(const std::shared_ptr<Joint>& root) { Root = root; }
    std::vector<std::shared_ptr<Joint>>& GetJoints() { return Joints; }
    const std::vector<std::shared_ptr<Joint>>& GetJoints() const { return Joints; }
    int GetSkelID() const { return SkelID; }
    void SetSkelID(int id) { SkelID = id; }
    Math::Mat4x4 GetParentWorldTransform() const { return ParentWorldTransform; }
    void SetParentWorldTransform(const Math::Mat4x4& world) { ParentWorldTransform = world; }

    // Rebuilds the joint list from root, links every joint to this skeleton and lays out
    // the DOF indices. A skeleton that no shared pointer owns cannot be linked: the list
    // and indices are still built, the joints keep their old skeleton, and a warning is logged.
    void SetJointsFromRoot(const std::shared_ptr<Joint>& root);
    static void CollectDescendantJoints(const std::shared_ptr<Base::BaseNode>& node, std::vector<std::shared_ptr<Joint>>& joints);

    void AssignSkelDOFIndices();
    void AssignChainDOFIndices(const JointSet& joints) const;
    static int GetDOFCountForJointMap(const JointSet& joints);
    int GetDOFCount() const;

    // N x 1, the DOF values of every joint at its SkelDOFIndex (floats).
    Math::MatMxN GetDOFVector() const;
    // Writes a skeleton DOF vector back into the constraints and the local matrices.
    // A vector that is not N x 1 is refused (false) and nothing changes.
    bool SetPosture(const Math::MatMxN& dofs);
    Math::MatMxN GetDOFVectorForJointMap(const JointSet& joints) const;
    bool SetDOFVectorForJointMap(const Math::MatMxN& dofs, const JointSet& joints);

    // World matrices of everything below the root, from ParentWorldTransform.
    void UpdateWorldTransforms();

    // Leaf-to-root chains for the OpenCL solver, as indices into the joint list.
    void BuildLeafToRootChains(std::vector<int>& leaves, std::vector<int>& starts, std::vector<int>& lengths, std::vector<int>& chainIndices) const;
    int GetLeafJointCount() const;

private:
    template <class Joints, class IndexOf>
    static Math::MatMxN ReadDOFs(const Joints& joints, int count, IndexOf indexOf);
    template <class Joints, class IndexOf>
    static bool WriteDOFs(const Math::MatMxN& dofs, int count, const Joints& joints, IndexOf indexOf);
    static void WriteJointDOFs(Joint& joint, const float* values);
    std::vector<int> FindLeaves() const;

    std::shared_ptr<Joint> Root;
    std::vector<std::shared_ptr<Joint>> Joints;
    Math::Mat4x4 ParentWorldTransform;
    int32_t SkelID = 0;
};

} // namespace TAVO::Skeleton
