#pragma once
// BoneGraph: the skeleton as a tree of points in world space for the bone-heat solve. One vertex per
// visible joint, numbered in depth-first pre-order from the root, plus one end vertex below every
// leaf joint (named "Q0_" + the leaf's UUID) a fifth of the way back toward its parent joint, or 0.2
// along +z without one. Bone b is the segment from vertex b + 1 to its parent vertex.
//
// A hidden joint has no vertex; what lies below it hangs on its nearest visible ancestor, and so does
// a hidden leaf's end vertex. Usable() says whether the solve can run on the graph: vertex 0 the only
// parentless vertex, the root joint visible, and at least one bone. Built from the gathered record alone.
#include "skinning/core/SkinningProblem.h"

#include "core/math/Vec3.h"

#include <map>
#include <string>
#include <vector>

namespace TAVO::Skinning {

class BoneGraph {
public:
    explicit BoneGraph(const JointRecord& joints);

    int GetVertexIndex(const std::string& name) const;
    std::string GetVertexName(int index) const;
    std::string GetVertexJoint(int index) const;
    // The world translation of the joint that owns the vertex.
    Math::Vec3 GetVertexJointPosition(int index) const;

    const std::vector<Math::Vec3>& Positions() const { return Positions_; }
    const std::vector<int>& Parents() const { return Parent; }
    const std::vector<std::vector<int>>& Neighbours() const { return Neighbours_; }
    int VertexCount() const { return static_cast<int>(Positions_.size()); }
    int BoneCount() const { return VertexCount() > 0 ? VertexCount() - 1 : 0; }
    bool Usable() const;

    static std::string EndVertexName(const std::string& leafJoint) { return "Q0_" + leafJoint; }

private:
    void AddJointsBelow(const std::string& joint, std::string parent, int depth);
    void AddVertex(const std::string& name, const Math::Vec3& position, const std::string& parentName);

    const JointRecord& Joints;
    bool RootVisible = false;
    std::vector<Math::Vec3> Positions_;
    std::vector<int> Parent;
    std::vector<std::vector<int>> Neighbours_;
    std::map<std::string, int> IndexByName;
    std::map<int, std::string> NameByIndex;
    std::map<int, std::string> JointByIndex;
};

} // namespace TAVO::Skinning
