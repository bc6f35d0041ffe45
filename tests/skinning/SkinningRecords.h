#pragma once
// Small gathered records for the skinning tests: joint hierarchies by hand, and closed or open
// polygon soups (a box, a plane, a capsule-like cylinder along a chain).
#include "skinning/core/SkinningProblem.h"

#include <memory>
#include <string>

namespace TAVO::SceneObj {
class Mesh;
}

namespace TAVO::Testing {

// Adds a joint (or, with isJoint false, another kind of node) below parent, which is linked to it.
void AddRecordJoint(Skinning::JointRecord& record, const std::string& uuid, const Math::Vec3& position,
                    const std::string& parent, bool visible = true, bool isJoint = true);

// A chain root (0,0,0) -> A (0,1,0) -> B (0,2,0), all visible, root "R".
Skinning::JointRecord ChainRecord();

// An axis-aligned box of six quads (8 corners) between lo and hi.
Skinning::PolygonSoup BoxSoup(const Math::Vec3& lo, const Math::Vec3& hi);

// A closed cylinder of the radius around the y axis from y0 to y1: rings of segments points, caps
// as single polygons.
Skinning::PolygonSoup CylinderSoup(double radius, double y0, double y1, int segments, int rings);

// Appends b's points and polygons to a (indices shifted).
void AppendSoup(Skinning::PolygonSoup& a, const Skinning::PolygonSoup& b);

// An unskinned mesh object whose vertices are the soup's points and whose polygons are its polygons.
std::shared_ptr<SceneObj::Mesh> MeshFromSoup(const std::string& name, const Skinning::PolygonSoup& soup);

} // namespace TAVO::Testing
