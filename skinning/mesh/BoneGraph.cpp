/*
 * Builds a graph of skeleton vertices from the gathered joints, walking down from the root. A
 * visible joint becomes a vertex, a hidden one is bridged to its nearest visible ancestor, and a
 * joint without children adds one more end vertex. Names, joints, positions and links are all kept
 * by the vertex index that AddVertex assigns in order of arrival. Usable tells whether the result
 * is a single tree.
 */
#include "skinning/mesh/BoneGraph.h"

#include <algorithm>

namespace TAVO::Skinning {

BoneGraph::BoneGraph(const JointRecord& joints) : Joints(joints)
{
    const SkinJoint* root = Joints.Find(Joints.root);
    RootVisible = root && root->isJoint && root->visible;
    // The root's parent gets no vertex, so looking it up gives -1 and a visible root becomes
    // vertex 0 without a parent.
    if (root)
        AddJointsBelow(Joints.root, root->parent, 0);
}

void BoneGraph::AddJointsBelow(const std::string& joint, std::string parent, int depth)
{
    const SkinJoint* node = Joints.Find(joint);
    // A damaged "Parent" loop cannot recurse without end.
    if (!node || !node->isJoint || depth > static_cast<int>(Joints.nodes.size()))
        return;
    const Math::Vec3 position = node->world.GetTranslation();
    Math::Vec3 dir(0.0, 0.0, 1.0);
    if (!parent.empty()) {
        const SkinJoint* above = Joints.Find(parent);
        if (above && above->isJoint)
            dir = above->world.GetTranslation().Subtract(position);
        else
            parent.clear();
    }
    // The name handed to what lies below: this joint, or its nearest visible ancestor when hidden.
    std::string below = joint;
    // In a chain of A, hidden B and C, B adds no vertex and hands A down, so C is linked straight
    // to A.
    if (node->visible) {
        AddVertex(joint, position, parent);
        const int i = GetVertexIndex(joint);
        NameByIndex[i] = joint;
        JointByIndex[i] = joint;
    } else {
        below = parent;
        // A hidden joint's parent may itself be hidden: hang on the nearest ancestor that has a vertex.
        if (!below.empty() && GetVertexIndex(below) < 0)
            below.clear();
    }
    if (node->children.empty()) {
        const std::string end = EndVertexName(joint);
        AddVertex(end, position.Add(dir.Scale(0.2)), below);
        const int i = GetVertexIndex(end);
        NameByIndex[i] = end;
        JointByIndex[i] = joint;
        return;
    }
    for (const std::string& child : node->children)
        AddJointsBelow(child, below, depth + 1);
}

void BoneGraph::AddVertex(const std::string& name, const Math::Vec3& position, const std::string& parentName)
{
    const int i = VertexCount();
    Positions_.push_back(position);
    Neighbours_.resize(static_cast<std::size_t>(i) + 1);
    IndexByName[name] = i;
    // A parent has to be added before its children: an unknown name gives -1 and leaves the vertex
    // without a parent link.
    const int p = parentName.empty() ? -1 : GetVertexIndex(parentName);
    Parent.push_back(p);
    if (p >= 0) {
        Neighbours_[static_cast<std::size_t>(i)].push_back(p);
        Neighbours_[static_cast<std::size_t>(p)].push_back(i);
    }
}

int BoneGraph::GetVertexIndex(const std::string& name) const
{
    const auto it = IndexByName.find(name);
    return it == IndexByName.end() ? -1 : it->second;
}

std::string BoneGraph::GetVertexName(int index) const
{
    const auto it = NameByIndex.find(index);
    return it == NameByIndex.end() ? std::string() : it->second;
}

std::string BoneGraph::GetVertexJoint(int index) const
{
    const auto it = JointByIndex.find(index);
    return it == JointByIndex.end() ? std::string() : it->second;
}

Math::Vec3 BoneGraph::GetVertexJointPosition(int index) const
{
    // For an end vertex this is its joint's position, not the vertex's own.
    const SkinJoint* joint = Joints.Find(GetVertexJoint(index));
    return joint ? joint->world.GetTranslation() : Math::Vec3();
}

bool BoneGraph::Usable() const
{
    if (!RootVisible || VertexCount() < 2 || Parent[0] != -1)
        return false;
    // Parent links only go to earlier vertices, so exactly one vertex without a parent means that
    // all hang together.
    return std::count(Parent.begin(), Parent.end(), -1) == 1;
}

} // namespace TAVO::Skinning
