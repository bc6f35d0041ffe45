#pragma once
// What one automatic-skinning run reads from the scene graph, gathered once under the scene mutex
// (SkinningGather.h): the skeleton's joints and the listed meshes' world points and polygons. The
// bone graph, the skinning mesh, the solve and the factor work from this record alone.
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace TAVO::Skinning {

// One node of the joint hierarchy below (and the one right above) the skeleton's root.
struct SkinJoint {
    bool isJoint = false;       // a Joint node; other kinds hanging below joints add nothing
    Math::Mat4x4 world;         // "WorldTransform"
    bool visible = true;        // "Visible"
    std::string parent;         // "Parent"
    std::vector<std::string> children; // in SceneGraph::GetChildren order
};

struct JointRecord {
    std::string root; // UUID of the skeleton's root joint
    std::map<std::string, SkinJoint> nodes;

    const SkinJoint* Find(const std::string& uuid) const
    {
        const auto it = nodes.find(uuid);
        return it == nodes.end() ? nullptr : &it->second;
    }
};

// Every listed mesh's points (world space, skinned by the current pose when skinned) and polygons,
// merged: a polygon's indices point into points.
struct PolygonSoup {
    std::vector<Math::Vec3> points;
    std::vector<std::vector<std::size_t>> polygons;
};

// One mesh to bind: its world points in its own vertex order and its world matrix at gathering.
struct SkinMeshInput {
    std::string uuid;
    std::string name;
    std::vector<Math::Vec3> points;
    Math::Mat4x4 world;
};

struct SkinningProblem {
    JointRecord joints;
    std::vector<SkinMeshInput> meshes;
    PolygonSoup soup;
};

} // namespace TAVO::Skinning
