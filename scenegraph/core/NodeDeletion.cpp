// SceneGraph: deleting subtrees, removing single nodes, the snapshots deletion leaves for the next
// store point, and cutting off the redo branch of the store-point chain.
#include "scenegraph/core/SceneGraph.h"

#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/NodeArchive.h"
#include "scenegraph/core/SGBaseNode.h"

#include <spdlog/spdlog.h>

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
        if (const SGBaseNode* node = GetSGNode(member); node && node->IsUndoable())
            SnapshotDeletedNode(member);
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

void SceneGraph::SnapshotDeletedNode(const std::string& uuid)
{
    SGBaseNode* node = GetSGNode(uuid);
    if (!node || !node->IsUndoable())
        return;
    DeletedSnapshot snapshot{uuid, node->GetType(), SaveNodeArchive(*node)};
    std::vector<DeletedSnapshot> attributes;
    for (const auto& [name, attribute] : node->GetAttributes())
        attributes.push_back({attribute->GetUUIDString(), 0, attribute->SerializeToString()});

    std::lock_guard lock(TrackingMutex);
    _DeletedNodes.push_back(std::move(snapshot));
    for (auto& attribute : attributes) {
        std::string key = attribute.UUID;
        _DeletedAttribs.try_emplace(std::move(key), std::move(attribute));
    }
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

void SceneGraph::PruneStorePointBranch(const std::string& uuid)
{
    const std::vector<std::string> children = GetChildren(uuid);
    std::vector<std::string> removed;
    for (const std::string& child : children) {
        SGBaseNode* node = GetSGNode(child);
        if (!node || node->GetType() != ToInt(NodeType::Diff))
            continue;
        DisConnectByName(uuid, "Self", child, "Parent", false);
        removed.push_back(child);
    }
    if (removed.empty())
        return;

    const std::string first = removed.front();
    std::string last = first;
    for (auto below = GetChildren(last); !below.empty(); below = GetChildren(last))
        last = below.front();

    // Deepest first, each store point cut from the one above it before it goes.
    std::string current = last;
    while (current != first) {
        SGBaseNode* node = GetSGNode(current);
        auto* parent = node ? node->GetAttributeAs<std::string>("Parent") : nullptr;
        const std::string above = parent ? parent->GetValue() : std::string();
        if (above.empty() || !GetSGNode(above)) {
            spdlog::critical("PruneStorePointBranch(): store point {} has no store point above it", current);
            RemoveNode(current, false);
            break;
        }
        DisConnectByName(above, "Self", current, "Parent", false);
        RemoveNode(current, false);
        current = above;
    }
    RemoveNode(first, false);
}

} // namespace TAVO::SG
