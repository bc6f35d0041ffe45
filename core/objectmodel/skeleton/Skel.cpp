/*
 * Flattens the joints below a root into one list and moves DOF values between their constraints
 * and a flat vector. SetJointsFromRoot fixes the joint order and the indices on which later reads
 * and writes rely. ReadDOFs and WriteDOFs serve both layouts, the whole skeleton and an IK joint
 * set, told apart by the index function passed in. Writing changes constraints and local matrices;
 * world matrices follow once UpdateWorldTransforms runs.
 */
#include "core/objectmodel/skeleton/Skel.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <unordered_map>

namespace TAVO::Skeleton {

namespace {

// Size of the per-joint value buffers, set by the largest constraint, SixDOF. A constraint kind
// with more DOFs needs this raised: ReadDOFs leaves such a joint out and WriteDOFs copies only the
// first six values.
constexpr int kMaxDOFsPerJoint = 6;

} // namespace

Skel::Skel(std::string name)
    : BaseNode(std::move(name), ToInt(NodeType::Skeleton))
{
}

Skel::~Skel() = default;

void Skel::SetJointsFromRoot(const std::shared_ptr<Joint>& root)
{
    Joints.clear();
    Root = root;
    if (root) {
        Joints.push_back(root);
        CollectDescendantJoints(root, Joints);
    }
    // The lock fails inside a constructor or for a skeleton on the stack. Joints keep only a weak
    // link, so skeleton and joints do not keep each other alive.
    if (auto self = weak_from_this().lock()) {
        for (const auto& joint : Joints)
            joint->SetSkel(self);
    } else if (!Joints.empty()) {
        spdlog::warn("Skel::SetJointsFromRoot: skeleton '{}' is not held by a shared pointer; its joints are not linked to it", GetName());
    }
    AssignSkelDOFIndices();
}

// A child that is not a joint ends the walk on its branch, so joints below a plain transform are
// not collected. The caller puts the root into the list first, which lets the duplicate test catch
// a loop back to it.
void Skel::CollectDescendantJoints(const std::shared_ptr<Base::BaseNode>& node, std::vector<std::shared_ptr<Joint>>& joints)
{
    for (const auto& child : node->GetChildren()) {
        if (child->GetType() != ToInt(NodeType::Joint))
            continue;
        auto joint = std::dynamic_pointer_cast<Joint>(child);
        if (!joint)
            continue;
        // A joint met twice (added twice, or a hierarchy that loops) is listed once.
        if (std::find(joints.begin(), joints.end(), joint) != joints.end()) {
            spdlog::warn("Skel: joint '{}' is reached twice below the root; listed once", joint->GetName());
            continue;
        }
        // Listed before the recursion, so a parent precedes its descendants and a loop through
        // this joint is noticed.
        joints.push_back(joint);
        CollectDescendantJoints(joint, joints);
    }
}

void Skel::AssignSkelDOFIndices()
{
    // Running sum: joints with 3, 6 and 3 DOFs start at 0, 3 and 9. A joint without a constraint
    // adds nothing and shares its index with the next one.
    int sum = 0;
    for (const auto& joint : Joints) {
        joint->SetSkelDOFIndex(sum);
        sum += joint->GetDOFCount();
    }
}

// Has to run for a set before that set's DOF vector is read or written. The index lives in the
// joint itself, so laying out a second set that shares joints overwrites the first layout.
void Skel::AssignChainDOFIndices(const JointSet& joints) const
{
    int sum = 0;
    for (const auto& joint : joints) {
        joint->SetChainDOFIndex(sum);
        sum += joint->GetDOFCount();
    }
}

int Skel::GetDOFCountForJointMap(const JointSet& joints)
{
    int sum = 0;
    for (const auto& joint : joints)
        sum += joint->GetDOFCount();
    return sum;
}

int Skel::GetDOFCount() const
{
    int sum = 0;
    for (const auto& joint : Joints)
        sum += joint->GetDOFCount();
    return sum;
}

// Joints whose index range does not fit the vector (a stale layout) are left out
// rather than written past its end.
template <class JointList, class IndexOf>
Math::MatMxN Skel::ReadDOFs(const JointList& joints, int count, IndexOf indexOf)
{
    Math::MatMxN dofs(count, 1);
    double values[kMaxDOFsPerJoint];
    for (const auto& joint : joints) {
        const auto constraint = joint->GetAnatomicalJoint();
        const int n = constraint ? constraint->GetDOFCount() : 0;
        const int first = indexOf(*joint);
        // n == 0 also covers a missing constraint, which must not reach the call below, and the
        // upper limit protects the values buffer. With count 9, a six-DOF joint at index 6 would
        // end at 12 and is left out.
        if (n == 0 || n > kMaxDOFsPerJoint || first < 0 || first + n > count)
            continue;
        constraint->GetDOFValues(values);
        for (int k = 0; k < n; ++k)
            dofs.Row(first + k)[0] = static_cast<float>(values[k]);
    }
    return dofs;
}

template <class JointList, class IndexOf>
bool Skel::WriteDOFs(const Math::MatMxN& dofs, int count, const JointList& joints, IndexOf indexOf)
{
    // The shape is tested before the first write. A true result means that the shape fits; joints
    // skipped in the loop are not reported.
    if (static_cast<int>(dofs.rows) != count || dofs.cols != 1) {
        spdlog::warn("Skel: a DOF vector of {} x {} does not fit a layout of {} values; ignored", dofs.rows, dofs.cols, count);
        return false;
    }
    for (const auto& joint : joints) {
        const int n = joint->GetDOFCount();
        const int first = indexOf(*joint);
        if (n == 0 || first < 0 || first + n > count)
            continue;
        // A ball-and-socket joint fills three of the six entries; the others stay zero.
        float values[kMaxDOFsPerJoint] = {};
        for (int k = 0; k < n && k < kMaxDOFsPerJoint; ++k)
            values[k] = dofs.Row(first + k)[0];
        WriteJointDOFs(*joint, values);
    }
    return true;
}

// Relies on the caller having skipped joints without a constraint, as the pointer is used
// untested.
void Skel::WriteJointDOFs(Joint& joint, const float* values)
{
    const auto constraint = joint.GetAnatomicalJoint();
    const Math::Vec3 r(values[0], values[1], values[2]);
    // SetState stores this with w >= 0, so a vector longer than 180 degrees does not read back
    // unchanged: 270 degrees about x returns as 90 degrees about -x.
    const Math::Quaternion q = r.ToQuaternion();
    if (constraint->GetAnatomicalType() == static_cast<int>(AnatomicalType::BallAndSocket)) {
        constraint->SetState(q, Math::Vec3(), Math::Vec3());
    } else if (constraint->GetAnatomicalType() == static_cast<int>(AnatomicalType::SixDOF)) {
        const Math::Vec3 t(values[3], values[4], values[5]);
        joint.SetTranslation(t);
        constraint->SetState(q, joint.GetScale(), t);
    }
    // Has to follow SetState, since it builds the local matrix from the constraint's new values
    // and, for six DOFs, turns the translation from the constraint axes into the parent frame.
    joint.UpdateLocalTransformFromConstraint();
}

Math::MatMxN Skel::GetDOFVector() const
{
    return ReadDOFs(Joints, GetDOFCount(), [](const Joint& j) { return j.GetSkelDOFIndex(); });
}

bool Skel::SetPosture(const Math::MatMxN& dofs)
{
    return WriteDOFs(dofs, GetDOFCount(), Joints, [](const Joint& j) { return j.GetSkelDOFIndex(); });
}

Math::MatMxN Skel::GetDOFVectorForJointMap(const JointSet& joints) const
{
    return ReadDOFs(joints, GetDOFCountForJointMap(joints), [](const Joint& j) { return j.GetChainDOFIndex(); });
}

bool Skel::SetDOFVectorForJointMap(const Math::MatMxN& dofs, const JointSet& joints)
{
    return WriteDOFs(dofs, GetDOFCountForJointMap(joints), joints, [](const Joint& j) { return j.GetChainDOFIndex(); });
}

void Skel::UpdateWorldTransforms()
{
    if (Root)
        Root->UpdateWorld(ParentWorldTransform);
}

// Returns positions in the joint list, in ascending order. Only direct children of joint type
// count, which matches how the list is collected.
std::vector<int> Skel::FindLeaves() const
{
    std::vector<int> leaves;
    for (size_t i = 0; i < Joints.size(); ++i) {
        const auto& children = Joints[i]->GetChildren();
        const bool hasJointChild = std::any_of(children.begin(), children.end(),
            [](const std::shared_ptr<Base::BaseNode>& c) { return c->GetType() == ToInt(NodeType::Joint); });
        if (!hasJointChild)
            leaves.push_back(static_cast<int>(i));
    }
    return leaves;
}

// Appends to the output vectors without clearing them, while starts counts from 0, so pass them
// empty. For a root 0 with children 1 and 2, leaves is 1, 2, starts is 0, 2, lengths is 2, 2 and
// chainIndices is 0, 1, 0, 2.
void Skel::BuildLeafToRootChains(std::vector<int>& leaves, std::vector<int>& starts, std::vector<int>& lengths, std::vector<int>& chainIndices) const
{
    std::unordered_map<const Base::BaseNode*, int> indexOf;
    for (size_t i = 0; i < Joints.size(); ++i)
        indexOf.emplace(Joints[i].get(), static_cast<int>(i));

    int offset = 0;
    for (const int leaf : FindLeaves()) {
        leaves.push_back(leaf);
        starts.push_back(offset);
        std::vector<int> chain{leaf};
        std::shared_ptr<Base::BaseNode> node = Joints[leaf];
        while (true) {
            auto parent = node->GetParent();
            const auto found = parent ? indexOf.find(parent.get()) : indexOf.end();
            // The size bound stops a parent loop that no well-formed tree has.
            if (found == indexOf.end() || chain.size() > Joints.size())
                break;
            chain.push_back(found->second);
            if (parent == Root)
                break;
            node = parent;
        }
        // The walk collects leaf first; after the reversal each stored chain runs from root to
        // leaf.
        std::reverse(chain.begin(), chain.end());
        chainIndices.insert(chainIndices.end(), chain.begin(), chain.end());
        lengths.push_back(static_cast<int>(chain.size()));
        offset += static_cast<int>(chain.size());
    }
}

int Skel::GetLeafJointCount() const
{
    return static_cast<int>(FindLeaves().size());
}

} // namespace TAVO::Skeleton
