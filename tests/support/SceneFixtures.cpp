/*
 * Assembles in-memory character scenes and animation keys for tests. BuildCharacter takes a joint
 * tree from BuildBranchingSkeleton, hangs its root and a generated mesh below one transform
 * through Attach, then gives the mesh bind entries and materials. The joints are renamed before
 * the bind entries are written, because those entries copy the joint names. SineKeys stands apart
 * and touches no scene.
 */
#include "tests/support/SceneFixtures.h"

#include "core/objectmodel/NodeType.h"

#include <cmath>

namespace TAVO::Testing {

// The set orders by pointer, so iteration order says nothing about creation order or hierarchy.
// The joints go in, the skel object does not.
std::set<std::shared_ptr<Base::BaseNode>> CharacterScene::Objects() const
{
    std::set<std::shared_ptr<Base::BaseNode>> objects{transform, mesh};
    objects.insert(skeleton.joints.begin(), skeleton.joints.end());
    objects.insert(materials.begin(), materials.end());
    return objects;
}

// Both pointers are dereferenced, so neither may be null.
void Attach(const std::shared_ptr<Base::BaseNode>& child, const std::shared_ptr<Base::BaseNode>& parent)
{
    child->SetParent(parent);
    parent->AddChild(child);
}

CharacterScene BuildCharacter(int jointCount, int vertexCount, int materialCount)
{
    CharacterScene scene;
    scene.transform = std::make_shared<Base::Transform>("Character", 2);
    scene.skeleton = BuildBranchingSkeleton(jointCount);
    if (!scene.skeleton.joints.empty()) {
        const auto& root = scene.skeleton.joints.front();
        root->SetName("Hips");
        root->SetTranslation(Math::Vec3(0.0, 1.0, 0.0));
        Attach(root, scene.transform);
    }

    scene.mesh = std::make_shared<SceneObj::Mesh>("Body");
    Attach(scene.mesh, scene.transform);
    SceneObj::VertexInfo vertices(static_cast<std::size_t>(vertexCount));
    SceneObj::PrimitiveInfo primitives;
    // At least 1, so the modulo below never divides by zero when there are no joints.
    const int joints = std::max(jointCount, 1);
    for (int i = 0; i < vertexCount; ++i) {
        auto& v = vertices[static_cast<std::size_t>(i)];
        // Rows of 100 vertices, 0.01 apart: vertex 250 lies at x 0.5, y 0.02.
        v.position[0] = static_cast<float>(i % 100) * 0.01f;
        v.position[1] = static_cast<float>(i / 100) * 0.01f;
        v.normal[2] = 1.0f;
        v.jointIndices[0] = static_cast<float>(i % joints);
        v.jointIndices[1] = static_cast<float>((i + 1) % joints);
        v.jointWeights[0] = 0.75f;
        v.jointWeights[1] = 0.25f;
    }
    // Leftover vertices join no triangle: 7 vertices give (0,1,2) and (3,4,5), and vertex 6 stays
    // unused.
    for (int i = 0; i + 2 < vertexCount; i += 3)
        primitives.push_back({"Material0", "", 0, {i, i + 1, i + 2}});
    scene.mesh->SetGeometry(vertices, primitives);
    for (const auto& joint : scene.skeleton.joints)
        scene.mesh->GetBindMatrices().entries.push_back({joint->GetName(), Math::Mat4x4()});
    scene.mesh->SetIsSkinable(jointCount > 0);

    for (int i = 0; i < materialCount; ++i)
        scene.materials.push_back(std::make_shared<SceneObj::Material>("Material" + std::to_string(i)));
    scene.mesh->SetMaterials(scene.materials);
    return scene;
}

Math::CPs<double> SineKeys(int first, int last, int step, double amplitude, double rate, double phase)
{
    Math::CPs<double> keys;
    // step must be positive, as zero would never advance the knot. last is included only when a
    // step lands on it: 0 to 10 by 4 gives 0, 4, 8.
    for (int knot = first; knot <= last; knot += step) {
        Math::ControlPoint<double> key;
        key.knot = knot;
        key.value = amplitude * std::sin(rate * knot + phase);
        key.tanIn = key.tanOut = key.value;
        key.knotTanIn = knot - step / 3.0;
        key.knotTanOut = knot + step / 3.0;
        keys.cps.push_back(key);
    }
    return keys;
}

} // namespace TAVO::Testing
