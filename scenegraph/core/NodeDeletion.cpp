// SceneGraph: deleting subtrees and removing single nodes; deletion leaves a snapshot of each undoable
// node with the undo history for the next store point.
#include "scenegraph/core/SceneGraph.h"

#include "scenegraph/core/SGBaseNode.h"

#include <cstdint>

namespace TAVO::SG {

namespace {
constexpr int IKEffectorType = 6;

// Transform, Joint, Camera, Light, SketchSpline, InterpBezierAC, Mesh, AnimationLayer and
// AnimationStack: removing one changes what the renderer draws. IK effectors are decided apart.
constexpr std::uint64_t RemovalSignalMask = (1ull << 2) | (1ull << 3) | (1ull << 9) | (1ull << 10) | (1ull << 12) |
                                            (1ull << 14) | (1ull << 19) | (1ull << 22) | (1ull << 31);

bool RemovalChangesStructure(int type, bool temporaryEffector)
{
    if (type == IKEffectorType)
        return !temporaryEffector;
    return type >= 0 && type < 64 && ((RemovalSignalMask >> type) & 1u) != 0;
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
    if (type == IKEffectorType) {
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
