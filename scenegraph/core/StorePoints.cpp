// SceneGraph: the undo history. Edits are recorded by the hooks (SceneGraph.cpp) and by deletion
// (NodeDeletion.cpp); here they become store points (SGDiff nodes chained below the root), and undo
// and redo walk that chain. The settings node keeps the two anchors, FirstStorePoint and StorePointHead.
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/log/TAVOLogger.h"
#include "core/tasks/TaskPool.h"
#include "scenegraph/core/NodeArchive.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/StorePointStep.h"

#include <spdlog/spdlog.h>

#include <array>
#include <chrono>
#include <exception>
#include <stdexcept>

namespace TAVO::SG {

namespace {
// Node type of a store point; ReadStorePoint refuses to read a step from a node of another type.
constexpr int DiffType = 11;

// The owner is looked up in the given graph, not through GetInstance: the first store points are made
// while the scene graph is still being created, when other threads wait for it in GetInstance.
// Every other attribute whose connections changed since its last commit takes them as its baseline:
// outputs are committed only when a connection is added, so one linked while the scene was built would
// otherwise revert to "no destination" when undo takes back a later disconnection.
void StashAttribValTask(const SceneGraph& graph, const std::shared_ptr<SGBaseAttribute>& attribute)
{
    const SGBaseNode* owner = graph.GetSGNode(attribute->GetAttachedNodeUUID());
    // Undoable inputs of undoable nodes take the full commit. Outputs, other inputs and attributes
    // without a registered owner go on to the connection check.
    if (owner && attribute->GetDirection() == Input && owner->IsUndoable() && attribute->IsUndoable()) {
        attribute->Commit(false);
        return;
    }
    const AttributeInfo& current = attribute->GetInfo();
    const AttributeInfo& committed = attribute->GetCommittedInfo();
    // Only the two ends are compared. An output linked to one input since its last commit has one
    // destination against none, so its connection info is committed.
    if (current.SourceUUID != committed.SourceUUID || current.DestinationUUIDs != committed.DestinationUUIDs)
        attribute->CommitInfo();
}

// Whether a record of this kind re-creates a node (undo of Delete, redo of Create) or removes one.
bool Recreates(std::int32_t kind, bool undo)
{
    // With undo true, a Delete record gives true and a Create record false; with undo false it is
    // the reverse. Modify and Conn give false either way.
    return kind == (undo ? Delete : Create);
}

bool Removes(std::int32_t kind, bool undo)
{
    return kind == (undo ? Create : Delete);
}
} // namespace

// ---------------------------------------------------------------- settings anchors

std::string SceneGraph::GetStorePointSetting(const char* name) const
{
    const SGBaseNode* settings = GetSGNode(DefaultAllSettingsNode);
    auto* attribute = settings ? settings->GetAttributeAs<std::string>(name) : nullptr;
    // Reads the stored text without an update. A missing settings node or attribute gives an empty
    // string, which CreateStorePointCereal reports as no store point to continue from.
    return attribute ? attribute->GetValueNoUpdate() : std::string();
}

// Does nothing when the settings node or the named attribute is missing.
void SceneGraph::SetStorePointSetting(const char* name, const std::string& uuid)
{
    const SGBaseNode* settings = GetSGNode(DefaultAllSettingsNode);
    if (auto* attribute = settings ? settings->GetAttributeAs<std::string>(name) : nullptr)
        attribute->SetValue(uuid);
}

// ---------------------------------------------------------------- starting and committing

void SceneGraph::InitStorePoints()
{
    // Starts the chain afresh: one store point without records is linked below the root and both
    // anchors name it, so undo has a place to stop. Without a root the tracking is still emptied
    // and the values are still committed, but the anchors keep their old text.
    const std::string root = GetRootUUID();
    std::string first;
    if (root.empty()) {
        spdlog::critical("InitStorePoints(): there is no root node");
    } else {
        PruneStorePointBranch(root);
        first = CreateNode(DiffType, "FirstStorePoint", false);
        ConnectByName(root, "Self", first, "Parent", false);
    }
    _DiffCounter = 0;
    // Emptied after the first store point is linked, so that this link does not end up in the
    // first step.
    EmptyTrackingState();
    // Commits the scene as it stands; later edits are undone back to these values.
    StashAllAttribVal();
    if (!first.empty()) {
        SetStorePointSetting("FirstStorePoint", first);
        SetStorePointSetting("StorePointHead", first);
    }
}

void SceneGraph::StashAllAttribVal()
{
    const auto start = std::chrono::steady_clock::now();
    // The batches address attributes by index, so the map is copied to a vector first. The shared
    // pointers keep each attribute alive while its task runs.
    std::vector<std::shared_ptr<SGBaseAttribute>> attributes;
    attributes.reserve(Attributes.size());
    for (const auto& [uuid, attribute] : Attributes)
        attributes.push_back(attribute);
    // The tasks refer to the local vector, so this call must not return before they are done; the
    // time logged below rests on the same condition.
    Tasks::RunInBatches(static_cast<int>(attributes.size()),
                        [this, &attributes](int i) { StashAttribValTask(*this, attributes[static_cast<std::size_t>(i)]); });
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    spdlog::info("Time Taken to perform StashAllAttribVal() : {}", elapsed.count());
}

// Unknown nodes and nodes that are not undoable keep their earlier baseline.
void SceneGraph::CommitNode(const std::string& uuid)
{
    if (SGBaseNode* node = GetSGNode(uuid); node && node->IsUndoable())
        node->CommitAttributes();
}

// ---------------------------------------------------------------- making a store point

void SceneGraph::CreateStorePoint()
{
    CreateStorePointCereal();
}

// Turns the tracked changes into one store point: copy the tracking sets, serialize a record for
// each change, append a node below the head, move the head to it and commit. The records are made
// before the commit because undo applies the archive and then calls Revert, which needs the
// baseline from before the edit.
void SceneGraph::CreateStorePointCereal()
{
    std::vector<DeletedSnapshot> deleted;
    std::map<std::string, DeletedSnapshot> deletedAttribs;
    std::set<std::string> added;
    std::set<std::string> modified;
    std::set<std::string> connections;
    {
        // Only the copying is done under TrackingMutex; the serializing below works on the copies.
        std::lock_guard lock(TrackingMutex);
        deleted = _DeletedNodes;
        deletedAttribs = _DeletedAttribs;
        added = _NewlyAddedNodes;
        modified = _NewlyModifiedAttribs;
        connections = _NewlyModifiedConns;
    }

    std::vector<UndoRedoOp> records;
    std::vector<std::string> commitList;
    // A deleted node is no longer there to be serialized, so its record uses the bytes saved at
    // deletion.
    for (const DeletedSnapshot& node : deleted)
        records.push_back(UndoRedoOp{Delete, node.UUID, node.Type, node.Bytes});
    for (const std::string& uuid : added) {
        // A node that was added and removed again before the store point is not found and leaves
        // no Create record.
        SGBaseNode* node = GetSGNode(uuid);
        if (!node)
            continue;
        records.push_back(UndoRedoOp{Create, uuid, node->GetType(), SaveNodeArchive(*node)});
        // The node archive covers the attributes, so they get no record of their own here, but
        // their baseline has to move as well.
        for (const auto& [name, attribute] : node->GetAttributes())
            commitList.push_back(attribute->GetUUIDString());
    }
    for (const std::string& uuid : modified) {
        if (const auto attribute = GetAttributeByUUID(uuid)) {
            records.push_back(UndoRedoOp{Modify, uuid, 0, attribute->SerializeToString()});
            commitList.push_back(uuid);
        } else {
            spdlog::warn("CreateStorePointCereal() Modify Att, Cound not find Attribute: {}", uuid);
        }
    }
    for (const std::string& uuid : connections) {
        if (const auto attribute = GetAttributeByUUID(uuid)) {
            records.push_back(UndoRedoOp{Conn, uuid, 0, attribute->SerializeToString()});
            // An end that went away with its node is written from the snapshot taken at deletion.
            // It is not committed, as no live attribute is left.
            commitList.push_back(uuid);
        } else if (const auto found = deletedAttribs.find(uuid); found != deletedAttribs.end()) {
            records.push_back(UndoRedoOp{Conn, uuid, 0, found->second.Bytes});
        } else {
            spdlog::warn("CreateStorePointCereal(), _NewlyModifiedConns sgatt not available [ {} ]", uuid);
        }
    }

    // When nothing was recorded no node is made, the head stays where it is and the steps below it
    // can still be redone.
    if (!records.empty()) {
        std::string head = GetStorePointSetting("StorePointHead");
        std::string first = GetStorePointSetting("FirstStorePoint");
        const std::string root = GetRootUUID();
        if (head.empty() || !GetSGNode(head)) {
            spdlog::critical("CreateStorePointCereal(): no store point to continue from, the changes are not kept");
        } else {
            // A new change after an undo replaces the steps that could be redone. With the first
            // store point, Diff_0 and Diff_1 in the chain and the head back on Diff_0, Diff_1 goes
            // and Diff_2 is linked below Diff_0; the counter does not step back.
            if (head != root)
                PruneStorePointBranch(head);
            const std::string name = "Diff_" + std::to_string(_DiffCounter);
            ++_DiffCounter;
            const std::string created = CreateNode(DiffType, name, false);
            ConnectByName(head, "Self", created, "Parent", false);
            if (auto* list = GetSGNode(created)->GetAttributeAs<std::vector<UndoRedoOp>>("DosCereal"))
                list->SetValue(records);
            // An anchor that is empty or on the root means there was no store point so far, so the
            // new one is also the first.
            if (first == root || first.empty())
                first = created;
            head = created;
            SetStorePointSetting("FirstStorePoint", first);
            SetStorePointSetting("StorePointHead", head);
            // The baseline moves only once the step is stored. An attribute that is no longer
            // registered is passed over.
            for (const std::string& uuid : commitList) {
                if (const auto attribute = GetAttributeByUUID(uuid))
                    attribute->Commit(true);
            }
        }
    }
    // Reached on each path, so changes that found no store point to continue from are dropped too,
    // and the link of the new node is not taken for an edit.
    EmptyTrackingState();
}

// ---------------------------------------------------------------- moving the head

bool SceneGraph::CanMoveStorePointHead(bool up)
{
    // A refusal is logged and shown to the user, so calling this has a visible effect.
    const std::string head = GetStorePointSetting("StorePointHead");
    SGBaseNode* headNode = GetSGNode(head);
    if (head == GetRootUUID() || !headNode) {
        spdlog::warn("Cannot Move Up anywhere as no storepoint exists!!!");
        LogToGUI("<br><span style='color:gray'>Undo/Redo :  </span> <span style='color:orange'>No storepoint "
                 "exists!</span>",
                 true);
        return false;
    }
    if (up) {
        auto* parent = headNode->GetAttributeAs<std::string>("Parent");
        // The first store point hangs below the root. With the head on Diff_0 the parent is the
        // first store point and undo is possible; with the head on the first one the parent is the
        // root and undo is refused.
        if (!parent || parent->GetValue() == GetRootUUID()) {
            spdlog::info("We are already at the 1st UndoRedo Node, cannot go Up anymore");
            LogToGUI("<br><span style='color:gray'>Undo : </span> <span style='color:orange'>Cannot undo "
                     "anymore</span>",
                     true);
            return false;
        }
        return true;
    }
    if (!GetChildren(head).empty())
        return true;
    spdlog::info("We are Already at the Last UndoRedo, cannot move down anymore");
    LogToGUI("<br><span style='color:gray'>Redo : </span> <span style='color:orange'>Cannot redo anymore</span>",
             true);
    return false;
}

// Moves the anchor only and applies nothing. Undo calls it after CanMoveStorePointHead(true) has
// passed; a head without a Parent attribute would give an empty anchor.
bool SceneGraph::MoveHeadUp()
{
    SGBaseNode* head = GetSGNode(GetStorePointSetting("StorePointHead"));
    auto* parent = head ? head->GetAttributeAs<std::string>("Parent") : nullptr;
    const std::string above = parent ? parent->GetValue() : std::string();
    spdlog::info("Head Moved Up by One");
    SetStorePointSetting("StorePointHead", above);
    return true;
}

bool SceneGraph::MoveHeadDown()
{
    const auto children = GetChildren(GetStorePointSetting("StorePointHead"));
    spdlog::info("Head Moved Down by One");
    // Takes the first child, the same one Redo reads its step from.
    if (!children.empty())
        SetStorePointSetting("StorePointHead", children.front());
    return true;
}

// ---------------------------------------------------------------- undo and redo

bool SceneGraph::Undo()
{
    std::lock_guard lock(GlobalSceneMutex);
    if (!CanMoveStorePointHead(true))
        return false;
    spdlog::info("Calling UNDOs");
    // Applied before the head moves, because RestoreStorePoint reads the store point the head
    // stands on.
    if (!RestoreStorePoint(true)) {
        LogToGUI("<br><span style='color:gray'>Undo : </span> <span style='color:orange'>The last change could "
                 "not be undone: its record is unreadable. Nothing was changed.</span>",
                 true);
        return false;
    }
    MoveHeadUp();
    LogToGUI("<br><span style='color:grey'>Undo Called</span>", false);
    return true;
}

bool SceneGraph::Redo()
{
    std::lock_guard lock(GlobalSceneMutex);
    // A pass also means that the head has a child, which front() below depends on.
    if (!CanMoveStorePointHead(false))
        return false;
    spdlog::info("Calling REDOs");
    // The step is read before the head moves, so an unreadable one leaves the head where it is.
    const std::string next = GetChildren(GetStorePointSetting("StorePointHead")).front();
    auto step = ReadStorePoint(next, false);
    if (!step) {
        LogToGUI("<br><span style='color:gray'>Redo : </span> <span style='color:orange'>The next change could "
                 "not be redone: its record is unreadable. Nothing was changed.</span>",
                 true);
        return false;
    }
    MoveHeadDown();
    ApplyStorePoint(*step);
    LogToGUI("<br><span style='color:grey'>Redo Called</span>", false);
    return true;
}

// Reads and applies the store point at the head. A head on the root gives a step without records,
// so nothing is set and the call still succeeds.
bool SceneGraph::RestoreStorePoint(bool undo)
{
    const std::string head = GetStorePointSetting("StorePointHead");
    std::optional<StorePointStep> step;
    if (head == GetRootUUID())
        step = StorePointStep{undo, {}};
    else
        step = ReadStorePoint(head, undo);
    if (!step)
        return false;
    ApplyStorePoint(*step);
    return true;
}

// Decodes in two passes, because an attribute record may name an attribute of a node that another
// record of the same step re-creates. The first pass loads the node archives and gathers their
// attributes; the second binds each Modify or Conn record to its attribute. Setting the values is
// left to the function kept in Apply.
std::optional<StorePointStep> SceneGraph::ReadStorePoint(const std::string& storePointUUID, bool undo)
{
    SGBaseNode* storePoint = GetSGNode(storePointUUID);
    auto* list = storePoint && storePoint->GetType() == DiffType
                     ? storePoint->GetAttributeAs<std::vector<UndoRedoOp>>("DosCereal")
                     : nullptr;
    if (!list) {
        spdlog::critical("RestoreStorePoint(): {} is not a store point", storePointUUID);
        return std::nullopt;
    }
    const std::vector<UndoRedoOp> records = list->GetValueNoUpdate();
    StorePointStep step{undo, {}};
    step.Records.reserve(records.size());
    // Attributes of the nodes this step re-creates, which the attribute records may name.
    std::map<std::string, std::shared_ptr<SGBaseAttribute>> recreated;
    try {
        for (const UndoRedoOp& record : records) {
            StagedRecord staged{record.diffop, record.uuid, record.type, std::nullopt, nullptr, {}};
            if (record.diffop < Modify || record.diffop > Conn)
                throw std::runtime_error("unknown record kind " + std::to_string(record.diffop));
            if (Recreates(record.diffop, undo)) {
                if (!HasNodeClass(record.type))
                    throw std::runtime_error("node type " + std::to_string(record.type) + " cannot be created");
                staged.Body = LoadNodeArchive(record.payload);
                // The archive carries its own UUID. If it differs from the record's, the step
                // would bring back another node than the one it names.
                if (QUuidToString(staged.Body->UUID) != record.uuid)
                    throw std::runtime_error("node archive of another node");
                for (const auto& [name, attribute] : staged.Body->Attributes)
                    recreated[attribute->GetUUIDString()] = attribute;
            }
            // Each record pushes one staged record or throws, so the second pass can pair the two
            // lists by index.
            step.Records.push_back(std::move(staged));
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            StagedRecord& staged = step.Records[i];
            if (staged.Kind != Modify && staged.Kind != Conn)
                continue;
            // A node this step brings back is not registered yet, so its attributes are found in
            // recreated instead. When neither has the attribute, Apply stays empty and
            // ApplyStorePoint skips the record.
            staged.Attribute = GetAttributeByUUID(staged.UUID);
            if (!staged.Attribute) {
                if (const auto found = recreated.find(staged.UUID); found != recreated.end())
                    staged.Attribute = found->second;
            }
            if (staged.Attribute)
                staged.Apply = staged.Attribute->StageDeserialize(records[i].payload);
        }
    } catch (const std::exception& error) {
        spdlog::critical("RestoreStorePoint(): store point {} cannot be read, nothing is changed: {}",
                         storePointUUID, error.what());
        return std::nullopt;
    }
    return step;
}

void SceneGraph::ApplyStorePoint(StorePointStep& step)
{
    // The records are applied kind by kind, not in list order. Undo re-creates deleted nodes
    // first, so that value and connection records find their attributes, and removes created nodes
    // last. Redo re-creates, then removes, then sets values and connections.
    const bool undo = step.Undo;
    const std::array<std::int32_t, 4> passes =
        undo ? std::array<std::int32_t, 4>{Delete, Modify, Conn, Create}
             : std::array<std::int32_t, 4>{Create, Delete, Modify, Conn};
    std::vector<std::string> commitList;
    bool valuesChanged = false;
    bool structureChanged = false;

    for (const std::int32_t kind : passes) {
        for (StagedRecord& record : step.Records) {
            if (record.Kind != kind)
                continue;
            if (Recreates(kind, undo)) {
                if (GetSGNode(record.UUID)) {
                    spdlog::critical("RestoreStorePoint(): node {} exists already, it is not re-created", record.UUID);
                    continue;
                }
                SGBaseNode* node = GetSGNode(CreateNode(record.NodeType, "", false));
                if (!node || !record.Body)
                    continue;
                // CreateNode registered the node under a UUID of its own. It is taken out before
                // Adopt gives it the archived identity and added back after, so that the registry
                // key matches the node.
                UnregisterNode(node);
                NodeArchiveAccess::Adopt(*node, std::move(*record.Body));
                record.Body.reset();
                AddNode(node);
                node->MarkDirty(true);
                structureChanged = true;
                continue;
            }
            if (Removes(kind, undo)) {
                DeleteNode(record.UUID, false);
                structureChanged = true;
                continue;
            }
            const auto attribute = GetAttributeByUUID(record.UUID);
            if (!attribute) {
                if (undo && kind == Modify)
                    spdlog::critical("it.diffop == DiffOperationType::Modify, NO SGATT: {}", record.UUID);
                else if (undo)
                    spdlog::info("Restoring Undo DiffOperationType::Conn, sgatt Does not exist");
                else if (kind == Conn)
                    spdlog::info("Restoring DiffOperationType::Conn, sgatt Does not exist");
                continue;
            }
            if (attribute != record.Attribute || !record.Apply) {
                // Only a graph that changed under the step gets here; unchecked bytes are not applied.
                spdlog::critical("RestoreStorePoint(): attribute {} is not the one the step was read for", record.UUID);
                continue;
            }
            // Undo sets the archived state and then reverts it to the baseline archived with it;
            // redo stops at the archived state. For a value edited from 2 to 5, undo ends at 2 and
            // redo at 5.
            record.Apply();
            if (undo)
                attribute->Revert();
            if (SGBaseNode* owner = attribute->GetOwnerNode())
                owner->MarkDirty(true);
            commitList.push_back(record.UUID);
            valuesChanged = true;
        }
    }

    // Makes the restored state the new baseline. An attribute whose node the step removed is no
    // longer found and is skipped.
    for (const std::string& uuid : commitList) {
        if (const auto attribute = GetAttributeByUUID(uuid)) {
            attribute->Commit(true);
            if (SGBaseNode* owner = attribute->GetOwnerNode())
                owner->MarkDirty(true);
        }
    }
    // Drops what applying the step itself recorded; the next store point would otherwise contain
    // it and cut off the steps left to redo.
    EmptyTrackingState();
    if (valuesChanged)
        emit SGValuesChanged();
    if (structureChanged)
        emit SGStructureChanged();
}

} // namespace TAVO::SG
