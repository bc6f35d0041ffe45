#pragma once
// Skeletons in the scene graph for the ragdoll tests: object-model joints imported below the current
// scene as a loader imports them, keyed on the scene's base animation layer.
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "scenegraph/core/SceneGraph.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TAVO::Testing {

class RagdollSceneTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Imports the objects (every parent among them) into the current scene.
    void Import(const std::set<std::shared_ptr<Base::BaseNode>>& objects);
    std::string Uuid(const std::shared_ptr<Base::BaseNode>& object) const;
    // The skeleton node of an imported joint.
    std::string SkeletonOf(const std::shared_ptr<Base::BaseNode>& joint) const;
    SG::SGBaseNode* Node(const std::string& uuid) const { return Graph->GetSGNode(uuid); }

    // A curve on the base layer driving the node's attribute, keyed (frame, value) as the key commands key.
    std::string Key(const std::string& node, const char* attribute, const std::vector<std::pair<double, double>>& keys);
    // The node driving the joint's "Rotation" from its angles (made at these angles when missing).
    std::string RotationDriver(const std::string& joint, double x = 0.0, double y = 0.0, double z = 0.0);
    void SetFPS(double fps);

    SG::SceneGraph* Graph = nullptr;
};

// A transform "Character" carrying a tree of joints (and transforms among them), each given as
// (name, parent name or "" for the character, translation, whether it is a plain transform).
struct JointSpec {
    std::string name;
    std::string parent;
    Math::Vec3 translation;
    bool transform = false;
};
struct BuiltJoints {
    std::shared_ptr<Base::Transform> character;
    std::vector<std::shared_ptr<Base::Transform>> nodes; // in the order given
    std::shared_ptr<Skeleton::Skel> skel;
    std::set<std::shared_ptr<Base::BaseNode>> Objects() const;
    std::shared_ptr<Base::Transform> Find(const std::string& name) const;
};
BuiltJoints BuildJoints(const std::vector<JointSpec>& specs);

} // namespace TAVO::Testing
