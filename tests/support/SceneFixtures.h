#pragma once
// Object-model scenes as a loader hands them to the scene graph, for tests and benchmarks: a
// transform carrying a skeleton and a skinned mesh with its materials. Parents and children are
// linked both ways; nothing is registered with the scene graph.
#include "tests/support/SkeletonFixtures.h"

#include "core/curves/CurveKeys.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"

#include <memory>
#include <set>
#include <vector>

namespace TAVO::Testing {

struct CharacterScene {
    std::shared_ptr<Base::Transform> transform;                // "Character", top level
    JointTree skeleton;                                        // root "Hips" under the transform
    std::shared_ptr<SceneObj::Mesh> mesh;                      // "Body" under the transform
    std::vector<std::shared_ptr<SceneObj::Material>> materials; // "Material0", ... in mesh order

    // Every object, as the import takes them.
    std::set<std::shared_ptr<Base::BaseNode>> Objects() const;
};

// A branching skeleton of jointCount joints (root renamed "Hips", translated by (0, 1, 0)) under the
// transform, and a mesh of vertexCount vertices in triangles, each vertex bound to two joints, with
// bind entries named after the joints, and materialCount materials.
CharacterScene BuildCharacter(int jointCount, int vertexCount, int materialCount);

// Keys of a smooth wave for animation curves: knots first, first + step, … up to last, values
// amplitude x sin(rate x knot + phase), value tangents equal to the value, knot tangents a
// third of the step either side.
Math::CPs<double> SineKeys(int first, int last, int step, double amplitude, double rate, double phase);

// Links child below parent both ways.
void Attach(const std::shared_ptr<Base::BaseNode>& child, const std::shared_ptr<Base::BaseNode>& parent);

} // namespace TAVO::Testing
