// SceneGraph: deleting subtrees and removing single nodes; deletion leaves a snapshot of each undoable
// node with the undo history for the next store point.
#include "scenegraph/core/SceneGraph.h"

#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"

#include <algorithm>
#include <array>

namespace TAVO::SG {

namespace {
// Removing one of these changes what the renderer draws. IK effectors are decided apart.
constexpr std::array<NodeType, 9> RemovalSignalTypes = {
    NodeType::Transform,    NodeType::Joint,          NodeType::Camera,
    NodeType::Light,        NodeType::SketchSpline,   NodeType::InterpBezierAC,
    NodeType::Mesh,         NodeType::AnimationLayer, NodeType::AnimationStack,
};

bool RemovalChangesStructure(int type, bool temporaryEffector)
{
    if (type == ToInt(NodeType::IKEffector))
        return !temporaryEffector;
    return std::any_of(RemovalSignalTypes.begin(), RemovalSignalTypes.end(),
                       [type](NodeType signalling) { return type == ToInt(signalling); });
}

// Commits both ends, first `first` then `second`, so their committed state holds the connection.
void CommitPair(SGBaseAttribute& first, SGBaseAttribute& second)
{
    first.Commit(false);
    second.Commit(false);
}
} // namespace

bool SceneGraph::DeleteNode(const std::string& uuid, bool notify)
{
    std::vector<std::string> nodes;
    CollectSubtree(uuid, nodes);

    // Commit pass: the committed state of both ends of every lasting connection holds the connection,
    // so undo can revert to it.
    for (const std::string& member : nodes) {
        SGBaseNode* node = GetSGNode(member);
        if (!node)
            continue;
        for (const auto& [name, attribute] : node->GetAttributes()) {
            if (const auto source = attribute->GetSource(); source && !IsTemporaryConnection(*source, *attribute))
                CommitPair(*source, *attribute);
            const auto destinations = attribute->GetDestinations(); // a copy: commits drop the cache
            for (const auto& destination : destinations) {
                if (!IsTemporaryConnection(*attribute, *destination))
                    CommitPair(*attribute, *destination);
            }
        }
    }

    for (const std::string& member : nodes) {
        if (SGBaseNode* node = GetSGNode(member))
            History.RecordDeletion(*node);
        DisconnectNode(member);
        RemoveNode(member, notify);
    }
    return true;
}

bool SceneGraph::RemoveNode(const std::string& uuid, bool notify)
{
    SGBaseNode* node = GetSGNode(uuid);
    if (!node)
        return false;
    const int type = node->GetType();
    bool temporaryEffector = false;
    if (type == ToInt(NodeType::IKEffector)) {
        if (auto* flag = node->GetAttributeAs<bool>("TempEffector"))
            temporaryEffector = flag->GetValueNoUpdate();
    }
    UnregisterNode(node);
    delete node;
    if (notify && RemovalChangesStructure(type, temporaryEffector))
        emit SGStructureChanged();
    return true;
}

bool SceneGraph::DisconnectNode(const std::string& uuid)
{
    const SGBaseNode* node = GetSGNode(uuid);
    if (!node)
        return true;
    const SGBaseNode::AttributeMap attributes = node->GetAttributes();
    for (const auto& [name, own] : attributes) {
        const auto attribute = GetAttributeByUUID(own->GetUUIDString());
        if (!attribute)
            continue;
        const std::string attributeUUID = attribute->GetUUIDString();
        if (const auto source = attribute->GetSource())
            DisConnect(source->GetUUIDString(), attributeUUID, false);
        const auto destinations = attribute->GetDestinations(); // a copy: each break changes the list
        for (const auto& destination : destinations)
            DisConnect(attributeUUID, destination->GetUUIDString(), false);
    }
    return true;
}

} // namespace TAVO::SG
