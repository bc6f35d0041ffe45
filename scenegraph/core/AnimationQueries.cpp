// SceneGraph: the questions about animation wiring: which curve animates an attribute in a layer,
// the layers of a stack, the current stack and the scene above a node, and whether a node is animated.
#include "scenegraph/core/SceneGraph.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/nodes/AnimNodeIO.h"

#include "core/objectmodel/NodeType.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

namespace {

bool IsOfType(SGBaseNode* node, NodeType type)
{
    return node && node->GetType() == ToInt(type);
}

// The nodes on the other end of the node's attribute `name` whose attribute is named `otherName`:
// the source's owner for an input, the destinations' owners for an output.
std::vector<std::string> ConnectedNodeUUIDs(SGBaseNode* node, const std::string& name, const std::string& otherName)
{
    std::vector<std::string> result;
    SGBaseAttribute* attribute = node ? node->GetAttribute(name) : nullptr;
    if (!attribute)
        return result;
    if (attribute->GetDirection() == Input) {
        const auto source = attribute->GetSource();
        if (source && source->GetName() == otherName)
            result.push_back(source->GetAttachedNodeUUID());
        return result;
    }
    for (const auto& destination : attribute->GetDestinations()) {
        if (destination->GetName() == otherName)
            result.push_back(destination->GetAttachedNodeUUID());
    }
    return result;
}

// The node at the first of those ends: the source's owner for an input, the first such
// destination's owner for an output. Null when there is none, or when its owner is not
// registered. A name given as a literal is found through the node's slots for literal names
// (SGBaseNode::GetAttribute(const char*)).
template <class Name>
SGBaseNode* ConnectedNode(SGBaseNode* node, const Name& name, const char* otherName)
{
    SGBaseAttribute* attribute = node ? node->GetAttribute(name) : nullptr;
    if (!attribute)
        return nullptr;
    if (attribute->GetDirection() == Input) {
        SGBaseAttribute* source = attribute->GetSourcePointer();
        return source && source->GetName() == otherName ? source->GetOwnerNode() : nullptr;
    }
    for (const auto& destination : attribute->GetDestinations())
        if (destination->GetName() == otherName)
            return destination->GetOwnerNode();
    return nullptr;
}

// The curve chain's walk for GetAnimCurveInLayer and GetAnimCurveNodeInLayer; the layer inputs it
// reads are appended to layerInputs when given.
template <class Name>
SGBaseNode* AnimCurveNodeInLayer(SGBaseNode* node, const Name& attributeName, const std::string& layerUUID, std::size_t nodeCount,
                                 std::vector<const SGBaseAttribute*>* layerInputs = nullptr)
{
    SGBaseNode* curve = ConnectedNode(node, attributeName, "OutVal");
    // A chain longer than the graph has nodes can only be a loop (from a damaged file): stop there.
    for (std::size_t step = 0; curve && step <= nodeCount; ++step) {
        if (layerInputs)
            if (const SGBaseAttribute* input = curve->GetAttribute("AnimLayer"))
                layerInputs->push_back(input);
        if (AnimIO::Read<std::string>(*curve, "AnimLayer") == layerUUID)
            return curve;
        curve = ConnectedNode(curve, "InVal", "OutVal");
    }
    return nullptr;
}

} // namespace

SGBaseNode* SceneGraph::GetAnimCurveNodeInLayer(SGBaseNode* node, const char* attributeName, const std::string& layerUUID)
{
    return AnimCurveNodeInLayer(node, attributeName, layerUUID, Nodes.Size());
}

SGBaseNode* SceneGraph::GetAnimCurveNodeInLayer(SGBaseNode* node, const char* attributeName, const std::string& layerUUID,
                                                std::vector<const SGBaseAttribute*>& layerInputs)
{
    return AnimCurveNodeInLayer(node, attributeName, layerUUID, Nodes.Size(), &layerInputs);
}

std::string SceneGraph::GetAnimCurveInLayer(std::string uuid, std::string attributeName, std::string layerUUID)
{
    const SGBaseNode* curve = AnimCurveNodeInLayer(GetSGNode(uuid), attributeName, layerUUID, Nodes.Size());
    return curve ? curve->GetUUID() : std::string();
}

std::string SceneGraph::GetAnimLayerAt(std::string stackUUID, int index)
{
    SGBaseNode* stack = GetSGNode(stackUUID);
    if (!stack || index < 0)
        return {};
    const auto layers = AnimIO::Read<std::vector<std::string>>(*stack, "AnimLayers");
    return static_cast<std::size_t>(index) < layers.size() ? layers[static_cast<std::size_t>(index)] : std::string();
}

std::string SceneGraph::GetCurrentAnimStackFor(std::string uuid)
{
    SGBaseNode* node = GetSGNode(uuid);
    if (!node)
        return {};
    std::string skeleton;
    if (IsOfType(node, NodeType::Joint)) {
        skeleton = AnimIO::Read<std::string>(*node, "Skeleton");
    } else if (IsOfType(node, NodeType::IKEffector)) {
        if (SGBaseNode* joint = GetSGNode(AnimIO::Read<std::string>(*node, "Joint")))
            skeleton = AnimIO::Read<std::string>(*joint, "Skeleton");
    }
    if (!skeleton.empty()) {
        SGBaseNode* skeletonNode = GetSGNode(skeleton);
        SGBaseNode* scene = skeletonNode ? GetSGNode(AnimIO::Read<std::string>(*skeletonNode, "Parent")) : nullptr;
        return scene ? AnimIO::Read<std::string>(*scene, "CurrentAnimStackOut") : std::string();
    }
    if (IsOfType(node, NodeType::Joint) || IsOfType(node, NodeType::IKEffector))
        return {};
    if (!IsOfType(node, NodeType::Transform)) {
        spdlog::critical("GetCurrentAnimStackFor(std::string uuid) ERROR : Node not of type Effector, Transform Or Joint");
        return {};
    }
    // Stored values only: the walk must not evaluate the transforms above.
    for (std::size_t step = 0; node && step <= Nodes.Size(); ++step) {
        auto* parent = node->GetAttributeAs<std::string>("Parent");
        if (!parent)
            return {};
        node = GetSGNode(parent->GetValueNoUpdate());
        if (IsOfType(node, NodeType::Scene)) {
            auto* stack = node->GetAttributeAs<std::string>("CurrentAnimStackOut");
            return stack ? stack->GetValueNoUpdate() : std::string();
        }
    }
    return {};
}

std::string SceneGraph::GetSceneAbove(std::string uuid)
{
    SGBaseNode* node = GetSGNode(uuid);
    for (std::size_t step = 0; node && step <= Nodes.Size(); ++step) {
        node = GetSGNode(AnimIO::Read<std::string>(*node, "Parent"));
        if (IsOfType(node, NodeType::Scene))
            return node->GetUUID();
    }
    return {};
}

bool SceneGraph::HasAnimationCurves(std::string uuid)
{
    SGBaseNode* node = GetSGNode(uuid);
    if (!node)
        return false;
    for (const char* name : {"TransX", "TransY", "TransZ", "ScaleX", "ScaleY", "ScaleZ"}) {
        if (!ConnectedNodeUUIDs(node, name, "OutVal").empty())
            return true;
    }
    const char* rotation = IsOfType(node, NodeType::IKEffector) ? "RotGoal" : "Rotation";
    for (const std::string& e2qUUID : ConnectedNodeUUIDs(node, rotation, "Quat")) {
        SGBaseNode* e2q = GetSGNode(e2qUUID);
        if (!e2q)
            continue;
        for (const auto& [name, attribute] : e2q->GetAttributes()) {
            if (!ConnectedNodeUUIDs(e2q, name, "OutVal").empty())
                return true;
        }
    }
    return false;
}

} // namespace TAVO::SG
