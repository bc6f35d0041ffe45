// SceneGraph: turning an imported object-model tree into scene-graph nodes below a scene node.
// Four steps, one pass each: a skeleton object per joint hierarchy, a node per object, the
// connections and poses of each node, and the joints' links to their skeleton nodes.
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>

namespace TAVO::SG {

namespace {
using ObjectPtr = std::shared_ptr<Base::BaseNode>;

bool IsOfType(const Base::BaseNode& object, NodeType type)
{
    return object.GetType() == ToInt(type);
}

bool IsRootJoint(const Base::BaseNode& object)
{
    if (!IsOfType(object, NodeType::Joint))
        return false;
    const auto parent = object.GetParent();
    return !parent || !IsOfType(*parent, NodeType::Joint);
}

void ForceUpdate(SGBaseNode* node)
{
    if (SGBaseAttribute* force = node ? node->GetAttribute("ForceUpdate") : nullptr)
        force->Update();
}

// Step 1: a skeleton object for every root joint, numbered in the order the roots are met.
void AppendSkeletonsOfRootJoints(std::vector<ObjectPtr>& objects)
{
    std::vector<std::shared_ptr<Skeleton::Joint>> roots;
    for (const auto& object : objects) {
        if (object && IsRootJoint(*object)) {
            if (auto joint = std::dynamic_pointer_cast<Skeleton::Joint>(object))
                roots.push_back(std::move(joint));
        }
    }
    for (std::size_t i = 0; i < roots.size(); ++i) {
        auto skel = std::make_shared<Skeleton::Skel>("Skeleton_" + roots[i]->GetName());
        skel->SetSkelID(static_cast<int>(i));
        skel->SetRoot(roots[i]);
        skel->SetJointsFromRoot(roots[i]);
        skel->UpdateWorldTransforms();
        objects.push_back(std::move(skel));
    }
}

// The order in which step 3 wires the objects: parents before their children (by depth in the
// object tree, otherwise in the given order), the skeleton objects last as they come. A node's
// world matrix is then pulled through a parent already wired, once, instead of through chains of
// parents wired later and pulled again.
std::vector<const ObjectPtr*> WiringOrder(const std::vector<ObjectPtr>& objects)
{
    // Each node's depth is found once: an object's walk up stops at the first node already known,
    // so a deep chain costs its length, not its square.
    std::unordered_map<const Base::BaseNode*, std::size_t> depths;
    std::vector<ObjectPtr> chain;
    const auto depthOf = [&](const ObjectPtr& object) {
        chain.clear();
        std::size_t above = 0; // the depth of the first node of the chain's top, 0 at a root
        for (ObjectPtr node = object; node; node = node->GetParent()) {
            if (const auto known = depths.find(node.get()); known != depths.end()) {
                above = known->second + 1;
                break;
            }
            if (chain.size() > objects.size())
                break; // a parent loop (no reader makes one) is cut here
            chain.push_back(node);
        }
        if (chain.empty())
            return above - 1; // the object itself was known
        for (std::size_t k = 0; k < chain.size(); ++k)
            depths[chain[k].get()] = above + (chain.size() - 1 - k);
        return depths[object.get()];
    };
    std::vector<std::pair<std::size_t, const ObjectPtr*>> ranked;
    ranked.reserve(objects.size());
    for (const auto& object : objects) {
        if (!object)
            continue;
        const std::size_t depth =
            IsOfType(*object, NodeType::Skeleton) ? std::numeric_limits<std::size_t>::max() : depthOf(object);
        ranked.emplace_back(depth, &object);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const ObjectPtr*> order;
    order.reserve(ranked.size());
    for (const auto& [depth, object] : ranked)
        order.push_back(object);
    return order;
}

// Step 3: the connections of one imported object's node to its parent, scene or materials, and
// the pose a joint hands to its constraint.
class ImportWiring {
public:
    ImportWiring(SceneGraph& graph, std::string sceneUUID, std::map<ObjectPtr, std::string> rootJointNodes)
        : Graph(graph)
        , SceneUUID(std::move(sceneUUID))
        , RootJointNodes(std::move(rootJointNodes))
    {
    }

    void Wire(const ObjectPtr& object, SGBaseNode* node)
    {
        const std::string uuid = node ? node->GetUUID() : std::string();
        switch (static_cast<NodeType>(object->GetType())) {
        case NodeType::Transform:
            ConnectToParentOr(*object, node, uuid, SceneUUID);
            break;
        case NodeType::Joint:
            WireJoint(object, node, uuid);
            break;
        case NodeType::Skeleton: {
            auto skel = std::dynamic_pointer_cast<Skeleton::Skel>(object);
            const auto root = skel ? RootJointNodes.find(skel->GetRoot()) : RootJointNodes.end();
            // A skeleton whose root has no node is reported by the connection and the import goes on.
            Graph.ConnectByName(root != RootJointNodes.end() ? root->second : std::string(), "Self", uuid, "Root",
                                false);
            Graph.ConnectByName(SceneUUID, "Self", uuid, "Parent", false);
            break;
        }
        case NodeType::Light:
            ConnectToParentOr(*object, node, uuid, Graph.GetRootUUID());
            break;
        case NodeType::Mesh:
            if (auto mesh = std::dynamic_pointer_cast<SceneObj::Mesh>(object); mesh && node)
                SetMaterials(*mesh, *node);
            ConnectToParentOr(*object, node, uuid, SceneUUID);
            break;
        case NodeType::Material:
            Graph.ConnectByName(SceneUUID, "Self", uuid, "Parent", false);
            break;
        default:
            break;
        }
    }

private:
    // Between the two nodes at hand, without a look-up by UUID text; a missing end is refused by
    // name, with its line.
    void ConnectParentPair(const ObjectPtr& parent, const SGBaseNode* child, const std::string& childUUID)
    {
        const SGBaseNode* parentNode = Graph.GetSGNodeForBaseNode(parent);
        if (parentNode && child) {
            Graph.ConnectNodesByName(*parentNode, "Self", *child, "Parent", false);
            Graph.ConnectNodesByName(*parentNode, "WorldTransform", *child, "ParentWorldTransform", false);
            return;
        }
        const std::string parentUUID = parentNode ? parentNode->GetUUID() : std::string();
        Graph.ConnectByName(parentUUID, "Self", childUUID, "Parent", false);
        Graph.ConnectByName(parentUUID, "WorldTransform", childUUID, "ParentWorldTransform", false);
    }

    void ConnectToParentOr(const Base::BaseNode& object, const SGBaseNode* node, const std::string& uuid,
                           const std::string& fallbackParent)
    {
        if (const auto parent = object.GetParent())
            ConnectParentPair(parent, node, uuid);
        else
            Graph.ConnectByName(fallbackParent, "Self", uuid, "Parent", false);
    }

    void WireJoint(const ObjectPtr& object, SGBaseNode* node, const std::string& uuid)
    {
        auto joint = std::dynamic_pointer_cast<Skeleton::Joint>(object);
        if (!joint)
            return;
        if (const auto parent = joint->GetParent()) {
            const bool belowNonJoint = !IsOfType(*parent, NodeType::Joint);
            if (belowNonJoint && node)
                node->SetValueOf("AnatomicalType", Skeleton::AnatomicalType::SixDOF);
            ConnectParentPair(parent, node, uuid);
            if (belowNonJoint)
                ForceUpdate(node); // gives the joint its six-DOF constraint
        }
        if (const auto constraint = joint->GetAnatomicalJoint()) {
            constraint->SetFromLocalRotation(joint->GetRotation(), joint->GetScale(), joint->GetTranslation());
            joint->UpdateLocalTransformFromConstraint();
        }
        if (node) {
            node->SetValueOf("Rotation", joint->GetRotation());
            if (joint->GetAnatomicalType() == static_cast<int>(Skeleton::AnatomicalType::SixDOF)) {
                const Math::Vec3 translation = joint->GetTranslation();
                node->SetValueOf("TransX", translation.x);
                node->SetValueOf("TransY", translation.y);
                node->SetValueOf("TransZ", translation.z);
            }
        }
        ForceUpdate(node);
    }

    void SetMaterials(SceneObj::Mesh& mesh, SGBaseNode& node)
    {
        const auto materials = mesh.GetMaterials();
        if (materials.empty())
            return;
        std::vector<std::string> materialUUIDs;
        materialUUIDs.reserve(materials.size());
        for (const auto& material : materials)
            materialUUIDs.push_back(Graph.GetSGNodeUUIDForBaseNode(material));
        node.SetValueOf("Materials", materialUUIDs);
    }

    SceneGraph& Graph;
    const std::string SceneUUID;
    const std::map<ObjectPtr, std::string> RootJointNodes;
};
} // namespace

void SceneGraph::AddSGNodesFromBaseNodes(std::string sceneUUID, const std::set<std::shared_ptr<Base::BaseNode>>& objects,
                                         double* progress, std::string* progressText)
{
    const double step = objects.empty() ? 0.0 : 0.3 / static_cast<double>(objects.size());
    ImportedObjects.assign(objects.begin(), objects.end());
    AppendSkeletonsOfRootJoints(ImportedObjects);

    // Step 2: nodes first, so that every connection below finds both ends.
    std::map<ObjectPtr, std::string> rootJointNodes;
    for (const auto& object : ImportedObjects) {
        if (!object)
            continue;
        std::string uuid = CreateSGNodeFromBaseNode(object->GetType(), object, false);
        if (IsRootJoint(*object))
            rootJointNodes[object] = std::move(uuid);
    }

    ImportWiring wiring(*this, std::move(sceneUUID), std::move(rootJointNodes));
    for (const ObjectPtr* place : WiringOrder(ImportedObjects)) {
        const ObjectPtr& object = *place;
        if (progress)
            *progress += step;
        if (progressText)
            *progressText = "Adding " + object->GetName() + " To SceneGraph ";
        emit UpdateProgressImport();
        wiring.Wire(object, GetSGNodeForBaseNode(object));
    }

    // Step 4: each skeleton's joints name its node; the skeleton takes its root's parent world matrix.
    for (const auto& object : ImportedObjects) {
        auto skel = std::dynamic_pointer_cast<Skeleton::Skel>(object);
        if (!skel || !IsOfType(*skel, NodeType::Skeleton))
            continue;
        if (const SGBaseNode* rootNode = GetSGNodeForBaseNode(skel->GetRoot())) {
            if (auto* parentWorld = rootNode->GetAttributeAs<Math::Mat4x4>("ParentWorldTransform"))
                skel->SetParentWorldTransform(parentWorld->GetValue());
        }
        const SGBaseNode* skelNode = GetSGNodeForBaseNode(skel);
        const std::string skelUUID = skelNode ? skelNode->GetUUID() : std::string();
        for (const auto& joint : skel->GetJoints()) {
            if (SGBaseNode* jointNode = GetSGNodeForBaseNode(joint))
                jointNode->SetValueOf("Skeleton", skelUUID);
        }
    }

    PrintHierarchy(GetRootUUID(), 1);
}

} // namespace TAVO::SG
