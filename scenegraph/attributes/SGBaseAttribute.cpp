#include "scenegraph/attributes/SGBaseAttribute.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <algorithm>

namespace TAVO::SG {

std::string QUuidToString(const QUuid& uuid)
{
    return uuid.toString().mid(1, 36).toUpper().toStdString();
}

QUuid QUuidFromString(const std::string& text)
{
    return QUuid::fromString(QString::fromStdString(text));
}

SGBaseAttribute::SGBaseAttribute(std::string name, AttributeDirection direction, DirtyPolicy policy,
                                 SGBaseNode* owner, bool isUndoable)
{
    Info.Name = std::move(name);
    Info.UUID = QUuid::createUuid();
    Info.Direction = direction;
    Info.Policy = policy;
    Info.Dirty = true;
    Info.IsUndoable = isUndoable;
    if (owner)
        Info.attachednodeuuid = owner->GetUUID();
    CommittedInfo = Info;
}

SGBaseAttribute::~SGBaseAttribute() = default;

SGBaseNode* SGBaseAttribute::GetOwnerNode() const
{
    return SceneGraph::GetInstance()->GetSGNode(Info.attachednodeuuid);
}

void SGBaseAttribute::InvalidateLookups()
{
    SourceLookupNeeded = true;
    DestinationLookupNeeded = true;
}

void SGBaseAttribute::ReleaseLookups()
{
    SourceCache.reset();
    DestinationCache.clear();
    InvalidateLookups();
}

std::shared_ptr<SGBaseAttribute> SGBaseAttribute::GetSource()
{
    if (SourceLookupNeeded) {
        SourceCache = SceneGraph::GetInstance()->GetAttributeByUUID(Info.SourceUUID);
        SourceLookupNeeded = false;
    }
    return SourceCache;
}

const std::vector<std::shared_ptr<SGBaseAttribute>>& SGBaseAttribute::GetDestinations()
{
    if (DestinationLookupNeeded) {
        DestinationCache.clear();
        SceneGraph* graph = SceneGraph::GetInstance();
        for (const std::string& uuid : Info.DestinationUUIDs) {
            if (auto destination = graph->GetAttributeByUUID(uuid))
                DestinationCache.push_back(std::move(destination));
        }
        DestinationLookupNeeded = false;
    }
    return DestinationCache;
}

bool SGBaseAttribute::SetSource(const std::shared_ptr<SGBaseAttribute>& source)
{
    if (!source)
        return false;
    Commit(false);
    Info.SourceUUID = source->GetUUIDString();
    SourceLookupNeeded = true;
    return true;
}

void SGBaseAttribute::CommitInfo()
{
    CommittedInfo = Info;
    InvalidateLookups();
}

bool SGBaseAttribute::ClearSource()
{
    CommittedInfo = Info;
    Info.SourceUUID.clear();
    InvalidateLookups();
    return true;
}

bool SGBaseAttribute::AddDestination(const std::shared_ptr<SGBaseAttribute>& destination)
{
    if (!destination)
        return false;
    Commit(false);
    Info.DestinationUUIDs.push_back(destination->GetUUIDString());
    DestinationLookupNeeded = true;
    return true;
}

bool SGBaseAttribute::RemoveDestination(const std::shared_ptr<SGBaseAttribute>& destination)
{
    DestinationLookupNeeded = true;
    if (!destination)
        return false;
    auto& list = Info.DestinationUUIDs;
    const auto found = std::find(list.begin(), list.end(), destination->GetUUIDString());
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

void SGBaseAttribute::RefreshDirty()
{
    if (Info.Policy == AlwaysDirty) {
        Info.Dirty = true;
        return;
    }
    Info.Dirty = false;
    if (Info.Policy == NeverDirty)
        return;
    if (Info.Direction == Input) {
        if (auto source = GetSource(); source && source->Info.Dirty)
            Info.Dirty = true;
        return;
    }
    SGBaseNode* owner = GetOwnerNode();
    if (!owner)
        return;
    for (const auto& [name, attribute] : owner->GetAttributes()) {
        const AttributeInfo& info = attribute->Info;
        if (info.Direction == Input && !info.IsHubGenerated && info.Dirty) {
            Info.Dirty = true;
            return;
        }
    }
}

void SGBaseAttribute::MarkDirty()
{
    if (Info.Policy == AlwaysDirty) {
        Info.Dirty = true;
        return;
    }
    if (Info.Policy == NeverDirty) {
        Info.Dirty = false;
        return;
    }
    if (Info.Dirty)
        return;
    Info.Dirty = true;
    if (Info.Direction == Input) {
        if (SGBaseNode* owner = GetOwnerNode())
            owner->MarkDirty(true);
        return;
    }
    // Marking never changes connection lists, so the cache stays valid through the walk (cycles included).
    for (const auto& destination : GetDestinations())
        destination->MarkDirty();
}

} // namespace TAVO::SG
