/*
 * Builds small joint trees as object-model nodes, imports them into the scene graph and keys them,
 * so that ragdoll tests have a skeleton to read. BuildJoints turns a list of specs into a tree,
 * Import hands its objects to the graph, and from then on a joint is addressed by the UUID the
 * graph gives for its base object. Key and RotationDriver then attach curves and rotation nodes to
 * those UUIDs. Helpers that read or change graph nodes take the scene mutex themselves, except
 * Uuid and Node, which the others call while holding it.
 */
#include "tests/physics/RagdollFixture.h"

#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "tests/support/SceneFixtures.h"

#include <mutex>

namespace TAVO::Testing {

using namespace SG;

void RagdollSceneTest::SetUp()
{
    Graph = SceneGraph::GetInstance();
    // The graph is one instance shared by the tests, so each starts from a new scene.
    SceneGraph::NewScene();
}

void RagdollSceneTest::Import(const std::set<std::shared_ptr<Base::BaseNode>>& objects)
{
    std::scoped_lock lock(GlobalSceneMutex);
    // The import reports its progress through these two; nobody reads them here.
    double progress = 0.0;
    std::string text;
    Graph->AddSGNodesFromBaseNodes(Graph->GetCurrentScene(), objects, &progress, &text);
}

std::string RagdollSceneTest::Uuid(const std::shared_ptr<Base::BaseNode>& object) const
{
    return Graph->GetSGNodeUUIDForBaseNode(object);
}

std::string RagdollSceneTest::SkeletonOf(const std::shared_ptr<Base::BaseNode>& joint) const
{
    std::scoped_lock lock(GlobalSceneMutex);
    SGBaseNode* node = Node(Uuid(joint));
    // Empty when the joint is not in the graph.
    return node ? node->ValueOf<std::string>("Skeleton") : std::string();
}

std::string RagdollSceneTest::Key(const std::string& node, const char* attribute,
                                  const std::vector<std::pair<double, double>>& keys)
{
    std::scoped_lock lock(GlobalSceneMutex);
    std::string owner = node;
    // A rotation node is no joint, so the animation stack is looked up through the joint named in
    // its Parent. The curve still goes on the rotation node itself.
    if (SGBaseNode* n = Node(node); n && n->GetType() == ToInt(NodeType::Euler2QuatNode))
        owner = n->ValueOf<std::string>("Parent");
    std::string stack = Graph->GetCurrentAnimStackFor(owner.empty() ? node : owner);
    if (stack.empty())
        stack = Graph->CreateAnimStackWithBaseLayer("", "");
    const std::string layer = Graph->GetAnimLayerAt(stack, 0);
    const std::string curve = CreateACForAttribute(node, attribute, layer, true);
    EXPECT_FALSE(curve.empty()) << attribute;
    for (const auto& [frame, value] : keys)
        CreateKeyOnAC(node, attribute, frame, value, false, curve);
    return curve;
}

std::string RagdollSceneTest::RotationDriver(const std::string& joint, double x, double y, double z)
{
    std::scoped_lock lock(GlobalSceneMutex);
    const auto drivers = Graph->GetConnectedNodes(joint, "Rotation", "Quat");
    // An existing driver is returned as it is, and the angles passed in are then ignored.
    if (!drivers.empty())
        return drivers.front();
    const std::string uuid = Graph->CreateNode(ToInt(NodeType::Euler2QuatNode), "E2Q", true);
    SGBaseNode* e2q = Node(uuid);
    // Key follows this value from the rotation node to its joint.
    e2q->SetValueOf<std::string>("Parent", joint);
    e2q->SetValueOf<double>("RotX", x);
    e2q->SetValueOf<double>("RotY", y);
    e2q->SetValueOf<double>("RotZ", z);
    Graph->ConnectByName(Graph->GetDefaultTimeline(), "CurrentFrameOut", uuid, "Frame", true);
    Graph->ConnectByName(uuid, "Quat", joint, "Rotation", true);
    return uuid;
}

void RagdollSceneTest::SetFPS(double fps)
{
    std::scoped_lock lock(GlobalSceneMutex);
    Node(Graph->GetDefaultTimeline())->SetValueOf<double>("FPS", fps);
}

std::set<std::shared_ptr<Base::BaseNode>> BuiltJoints::Objects() const
{
    std::set<std::shared_ptr<Base::BaseNode>> objects{character};
    objects.insert(nodes.begin(), nodes.end());
    return objects;
}

std::shared_ptr<Base::Transform> BuiltJoints::Find(const std::string& name) const
{
    // Answers the first node of that name; the character itself is not searched.
    for (const auto& node : nodes)
        if (node->GetName() == name)
            return node;
    return nullptr;
}

BuiltJoints BuildJoints(const std::vector<JointSpec>& specs)
{
    BuiltJoints built;
    built.character = std::make_shared<Base::Transform>("Character", ToInt(NodeType::Transform));
    std::shared_ptr<Skeleton::Joint> root;
    for (const JointSpec& spec : specs) {
        std::shared_ptr<Base::Transform> node;
        if (spec.transform) {
            node = std::make_shared<Base::Transform>(spec.name, ToInt(NodeType::Transform));
        } else {
            auto joint = std::make_shared<Skeleton::Joint>(spec.name);
            if (!root)
                root = joint;
            node = joint;
        }
        node->SetTranslation(spec.translation);
        // Parents must come before their children in the list: a name not built yet is not found,
        // and the node then hangs directly below the character.
        const auto parent = spec.parent.empty() ? nullptr : built.Find(spec.parent);
        Attach(node, parent ? std::shared_ptr<Base::BaseNode>(parent) : std::shared_ptr<Base::BaseNode>(built.character));
        built.nodes.push_back(node);
    }
    if (root) {
        built.skel = std::make_shared<Skeleton::Skel>("Skeleton");
        // Done after the loop, when everything below the root is attached. The root is the first
        // spec that is a joint, not a plain transform.
        built.skel->SetJointsFromRoot(root);
    }
    built.character->UpdateWorld(Math::Mat4x4());
    return built;
}

} // namespace TAVO::Testing
