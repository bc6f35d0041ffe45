/*
 * Keeps the undo history as a chain of store point nodes below the root, with anchors for its
 * first node and its head on the settings node. Changes are gathered in Pending as raw pointers
 * under Mutex; CreateStep serializes them into one store point below the head. Undo takes back the
 * head's step and moves the head to its parent, while Redo moves to the child and applies its
 * step. Start must run first to give the chain its beginning, and Forget must be called before a
 * recorded node is freed.
 */
#include "scenegraph/core/UndoHistory.h"

#include "core/Globals.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "core/tasks/TaskPool.h"
#include "scenegraph/core/NodeArchive.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/core/StorePointStep.h"

#include <spdlog/spdlog.h>

#include <array>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <type_traits>

namespace TAVO::SG {

namespace {
// Node type of a store point; ReadStep, CheckHeadMove and PruneBranch tell the nodes of the chain
// from others by it.
constexpr int StorePointType = ToInt(NodeType::Diff);
constexpr const char* FirstAnchor = "FirstStorePoint";
constexpr const char* HeadAnchor = "StorePointHead";

// The owner is looked up in the given graph, not through GetInstance: the first store points are made
// while the scene graph is still being created, when other threads wait for it in GetInstance.
// Every other attribute whose connections changed since its last commit takes them as its baseline:
// outputs are committed only when a connection is added, so one linked while the scene was built would
// otherwise revert to "no destination" when undo takes back a later disconnection.
void CommitBaseline(const SceneGraph& graph, const std::shared_ptr<SGBaseAttribute>& attribute)
{
    const SGBaseNode* owner = graph.GetSGNode(attribute->GetAttachedNodeUUID());
    // Only undoable inputs of undoable nodes take the full commit. An attribute without a
    // registered owner goes on to the comparison of connections, like the outputs.
    if (owner && attribute->GetDirection() == Input && owner->IsUndoable() && attribute->IsUndoable()) {
        attribute->Commit(false);
        return;
    }
    const AttributeInfo& current = attribute->GetInfo();
    const AttributeInfo& committed = attribute->GetCommittedInfo();
    // Only the source and the destination list count, so an output whose value alone has changed
    // is left as it was.
    if (current.SourceUUID != committed.SourceUUID || current.DestinationUUIDs != committed.DestinationUUIDs)
        attribute->CommitInfo();
}

// Whether a record of this kind re-creates a node (undo of Delete, redo of Create) or removes one.
bool Recreates(std::int32_t kind, bool undo)
{
    // Undoing a Delete and redoing a Create both bring a node back from its archive; the other
    // combinations give false.
    return kind == (undo ? Delete : Create);
}

bool Removes(std::int32_t kind, bool undo)
{
    return kind == (undo ? Create : Delete);
}

// The recorded pointers keyed by UUID text, so that a step lists its records in UUID order whatever
// the addresses were.
template <class T>
std::map<std::string, T*> ByUUID(const PointerSet<T>& recorded)
{
    // Each recorded pointer is dereferenced for its UUID, so a freed node or attribute must no
    // longer be in the set. Forget is what takes them out.
    std::map<std::string, T*> ordered;
    for (T* item : recorded) {
        // The UUID getters of nodes and attributes differ in name. With if constexpr only the
        // matching branch is compiled for each type.
        if constexpr (std::is_same_v<T, SGBaseNode>)
            ordered.emplace(item->GetUUID(), item);
        else
            ordered.emplace(item->GetUUIDString(), item);
    }
    return ordered;
}

template <class T>
std::set<std::string> UUIDsOf(const PointerSet<T>& recorded)
{
    std::set<std::string> uuids;
    for (const auto& [uuid, item] : ByUUID(recorded))
        uuids.insert(uuid);
    return uuids;
}
} // namespace

UndoHistory::UndoHistory(SceneGraph& graph)
    : Graph(graph)
{
}

// ---------------------------------------------------------------- recording

void UndoHistory::RecordNewNode(SGBaseNode& node)
{
    // The flag is tested when the change is recorded; switching it later neither adds nor removes
    // an entry.
    if (!node.IsUndoable())
        return;
    std::lock_guard lock(Mutex);
    Pending.AddedNodes.insert(&node);
}

// CreateStep writes no record for ModifiedNodes, so a change noted here alone makes no store
// point. The set is what the ModifiedNodes query reports.
void UndoHistory::RecordNodeChange(SGBaseNode& node)
{
    if (!node.IsUndoable())
        return;
    std::lock_guard lock(Mutex);
    Pending.ModifiedNodes.insert(&node);
}

void UndoHistory::RecordInputChange(SGBaseNode& owner, SGBaseAttribute& input)
{
    if (!owner.IsUndoable())
        return;
    std::lock_guard lock(Mutex);
    // The owner counts as modified even when the input is not undoable; only undoable inputs go on
    // to become Modify records.
    Pending.ModifiedNodes.insert(&owner);
    if (input.IsUndoable())
        Pending.ModifiedAttributes.insert(&input);
}

void UndoHistory::RecordConnectionChange(SGBaseAttribute& end)
{
    // There is no test for undoable here: an end that is passed in is recorded, so the caller
    // decides what belongs in the history.
    std::lock_guard lock(Mutex);
    Pending.ModifiedConnections.insert(&end);
}

void UndoHistory::RecordConnectionChange(SGBaseAttribute& source, SGBaseAttribute& destination)
{
    const std::pair<SGBaseAttribute*, SGBaseAttribute*> ends{&source, &destination};
    RecordConnectionChanges(&ends, 1);
}

void UndoHistory::RecordConnectionChanges(const std::pair<SGBaseAttribute*, SGBaseAttribute*>* ends, std::size_t count)
{
    // One lock covers the batch, so a CreateStep on another thread takes both ends of a connection
    // or neither.
    std::lock_guard lock(Mutex);
    for (std::size_t k = 0; k < count; ++k) {
        Pending.ModifiedConnections.insert(ends[k].first);
        Pending.ModifiedConnections.insert(ends[k].second);
    }
}

void UndoHistory::RecordDeletion(SGBaseNode& node)
{
    if (!node.IsUndoable())
        return;
    // Archived before the lock is taken, so other recording threads do not wait for the
    // serializing. The attributes are also saved one by one, since CreateStep writes a connection
    // end as a record of its own.
    DeletedSnapshot snapshot{node.GetUUID(), node.GetType(), SaveNodeArchive(node)};
    std::vector<DeletedSnapshot> attributes;
    for (const auto& [name, attribute] : node.GetAttributes())
        attributes.push_back({attribute->GetUUIDString(), 0, attribute->SerializeToString()});

    std::lock_guard lock(Mutex);
    Pending.DeletedNodes.push_back(std::move(snapshot));
    for (auto& attribute : attributes) {
        // The key is copied first because the snapshot is moved from. If the UUID is listed
        // already, try_emplace keeps the earlier snapshot.
        std::string key = attribute.UUID;
        Pending.DeletedAttributes.try_emplace(std::move(key), std::move(attribute));
    }
}

// Has to be called while the node still exists, because Pending holds raw pointers to it and its
// attributes. A recorded connection end stays known by its UUID text in DepartedConnections, under
// which CreateStep looks for the snapshot that RecordDeletion saved.
void UndoHistory::Forget(SGBaseNode& node)
{
    std::lock_guard lock(Mutex);
    Pending.AddedNodes.erase(&node);
    Pending.ModifiedNodes.erase(&node);
    // With both sets empty no attribute of the node can be listed, and the walk over them is
    // spared.
    if (Pending.ModifiedAttributes.empty() && Pending.ModifiedConnections.empty())
        return;
    for (const auto& [name, attribute] : node.GetAttributes()) {
        Pending.ModifiedAttributes.erase(attribute.get());
        if (Pending.ModifiedConnections.erase(attribute.get()) != 0)
            Pending.DepartedConnections.insert(attribute->GetUUIDString());
    }
}

void UndoHistory::Reset()
{
    std::lock_guard lock(Mutex);
    Pending = Recorded();
}

UndoHistory::Recorded UndoHistory::TakeRecorded()
{
    std::lock_guard lock(Mutex);
    Recorded taken = std::move(Pending);
    // A container that was moved from holds an unspecified value, so Pending is set to an empty
    // one explicitly.
    Pending = Recorded();
    return taken;
}

std::set<std::string> UndoHistory::ModifiedNodes() const
{
    std::lock_guard lock(Mutex);
    return UUIDsOf(Pending.ModifiedNodes);
}

std::set<std::string> UndoHistory::ModifiedAttributes() const
{
    std::lock_guard lock(Mutex);
    return UUIDsOf(Pending.ModifiedAttributes);
}

std::set<std::string> UndoHistory::ModifiedConnections() const
{
    std::lock_guard lock(Mutex);
    // Ends whose node is gone are added as text, so the answer names them beside the live ones.
    std::set<std::string> uuids = UUIDsOf(Pending.ModifiedConnections);
    uuids.insert(Pending.DepartedConnections.begin(), Pending.DepartedConnections.end());
    return uuids;
}

std::set<std::string> UndoHistory::AddedNodes() const
{
    std::lock_guard lock(Mutex);
    return UUIDsOf(Pending.AddedNodes);
}

std::vector<DeletedSnapshot> UndoHistory::DeletedNodes() const
{
    std::lock_guard lock(Mutex);
    return Pending.DeletedNodes;
}

std::map<std::string, DeletedSnapshot> UndoHistory::DeletedAttributes() const
{
    std::lock_guard lock(Mutex);
    return Pending.DeletedAttributes;
}

// ---------------------------------------------------------------- the anchors on the settings node

std::string UndoHistory::Anchor(const char* name) const
{
    const SGBaseNode* settings = Graph.GetSGNode(Graph.GetDefaultAllSettingsNode());
    // Without a settings node the anchor reads as empty, and CreateStep then has no store point to
    // continue from.
    return settings ? settings->StoredValueOf<std::string>(name) : std::string();
}

void UndoHistory::SetAnchor(const char* name, const std::string& uuid)
{
    if (SGBaseNode* settings = Graph.GetSGNode(Graph.GetDefaultAllSettingsNode()))
        settings->SetValueOf(name, uuid);
}

// ---------------------------------------------------------------- starting and committing

void UndoHistory::Start()
{
    const std::string root = Graph.GetRootUUID();
    std::string first;
    // Without a root the recorded changes are still dropped and the values still committed, but no
    // store point is made and the anchors keep their old text.
    if (root.empty()) {
        spdlog::critical("InitStorePoints(): there is no root node");
    } else {
        // Takes away the chain of an earlier start. Other children of the root stay, because
        // PruneBranch passes over nodes that are not store points.
        PruneBranch(root);
        first = Graph.CreateNode(StorePointType, FirstAnchor, false);
        Graph.ConnectByName(root, "Self", first, "Parent", false);
    }
    Counter = 0;
    // Comes after the link above, which would otherwise count as the first change. CommitAll then
    // makes the scene as it stands the state that undo returns to.
    Reset();
    CommitAll();
    if (!first.empty()) {
        SetAnchor(FirstAnchor, first);
        SetAnchor(HeadAnchor, first);
    }
}

void UndoHistory::CommitAll()
{
    const auto start = std::chrono::steady_clock::now();
    // ForEachIndex works by index, so the map is copied to a vector first. The shared pointers
    // hold the attributes while the tasks run.
    std::vector<std::shared_ptr<SGBaseAttribute>> attributes;
    attributes.reserve(Graph.GetAttributeMap().size());
    for (const auto& [uuid, attribute] : Graph.GetAttributeMap())
        attributes.push_back(attribute);
    // One run over all attributes: a commit takes about a microsecond, far less than waiting for a
    // batch of pool threads per handful of attributes.
    Tasks::ForEachIndex(static_cast<int>(attributes.size()), [this, &attributes](int i, int) {
        CommitBaseline(Graph, attributes[static_cast<std::size_t>(i)]);
    });
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    spdlog::info("Time Taken to perform StashAllAttribVal() : {}", elapsed.count());
}

void UndoHistory::CommitNode(SGBaseNode& node)
{
    if (node.IsUndoable())
        node.CommitAttributes();
}

// ---------------------------------------------------------------- making a step

void UndoHistory::CreateStep()
{
    // Pending is emptied by this call, and the step is built from the taken sets without holding
    // Mutex.
    const Recorded recorded = TakeRecorded();

    std::vector<UndoRedoOp> records;
    std::vector<SGBaseAttribute*> commitList;
    for (const DeletedSnapshot& node : recorded.DeletedNodes)
        records.push_back(UndoRedoOp{Delete, node.UUID, node.Type, node.Bytes});
    // The node's archive covers its attributes, so here they only join the commit list. One that
    // is also in ModifiedAttributes still gets its Modify record below.
    for (const auto& [uuid, node] : ByUUID(recorded.AddedNodes)) {
        records.push_back(UndoRedoOp{Create, uuid, node->GetType(), SaveNodeArchive(*node)});
        for (const auto& [name, attribute] : node->GetAttributes())
            commitList.push_back(attribute.get());
    }
    for (const auto& [uuid, attribute] : ByUUID(recorded.ModifiedAttributes)) {
        // Serialized before Commit moves the baseline: undo applies this archive and then reverts,
        // which needs the values from before the edit.
        records.push_back(UndoRedoOp{Modify, uuid, 0, attribute->SerializeToString()});
        commitList.push_back(attribute);
    }
    // A departed end is written from its deletion snapshot; an end that came back is written live.
    std::map<std::string, SGBaseAttribute*> connections;
    for (const std::string& uuid : recorded.DepartedConnections)
        connections.emplace(uuid, nullptr);
    for (const auto& [uuid, attribute] : ByUUID(recorded.ModifiedConnections))
        connections[uuid] = attribute;
    // Each end appears once and in UUID order. A null pointer stands for an end whose node is
    // gone, and such an end is not committed.
    for (const auto& [uuid, attribute] : connections) {
        if (attribute) {
            records.push_back(UndoRedoOp{Conn, uuid, 0, attribute->SerializeToString()});
            commitList.push_back(attribute);
        } else if (const auto found = recorded.DeletedAttributes.find(uuid); found != recorded.DeletedAttributes.end()) {
            records.push_back(UndoRedoOp{Conn, uuid, 0, found->second.Bytes});
        } else {
            spdlog::warn("CreateStorePoint(), connection end not available [ {} ]", uuid);
        }
    }

    // With no records there is no store point: the head stays, and steps that were undone can
    // still be redone.
    if (!records.empty()) {
        std::string head = Anchor(HeadAnchor);
        std::string first = Anchor(FirstAnchor);
        const std::string root = Graph.GetRootUUID();
        // The chain cannot grow without a registered head. The changes are then neither stored nor
        // committed.
        if (head.empty() || !Graph.GetSGNode(head)) {
            spdlog::critical("CreateStorePoint(): no store point to continue from, the changes are not kept");
        } else {
            // Committed before the chain changes: pruning removes nodes, and the list holds pointers.
            for (SGBaseAttribute* attribute : commitList)
                attribute->Commit(true);
            // Cuts off the steps that were undone. With Diff_0 and Diff_1 made and one undo, the
            // head is Diff_0; a new edit removes Diff_1 and links Diff_2 below Diff_0, as Counter
            // does not go back.
            if (head != root)
                PruneBranch(head);
            const std::string name = "Diff_" + std::to_string(Counter);
            ++Counter;
            const std::string created = Graph.CreateNode(StorePointType, name, false);
            Graph.ConnectByName(head, "Self", created, "Parent", false);
            Graph.GetSGNode(created)->SetValueOf("DosCereal", records);
            // An anchor that is empty or on the root has no store point behind it, so the new one
            // becomes the first as well.
            if (first == root || first.empty())
                first = created;
            head = created;
            SetAnchor(FirstAnchor, first);
            SetAnchor(HeadAnchor, head);
        }
    }
    // Linking the new store point recorded its own ends; they belong to no step.
    Reset();
}

// ---------------------------------------------------------------- moving the head

UndoHistory::HeadMove UndoHistory::CheckHeadMove(bool up) const
{
    // Logs nothing and shows nothing, so CanUndo and CanRedo can ask without a message;
    // CanMoveHead adds the messages.
    const std::string head = Anchor(HeadAnchor);
    SGBaseNode* headNode = Graph.GetSGNode(head);
    if (head == Graph.GetRootUUID() || !headNode)
        return HeadMove::NoStorePoint;
    if (up) {
        // The chain itself says where it starts: above the first store point is no store point. (The
        // parent's UUID text is not compared with the root's, whose Self output may still hold a value
        // from before the scene was read.)
        SGBaseNode* above = Graph.GetSGNode(headNode->ValueOf<std::string>("Parent"));
        // With the head on Diff_0, the node above is the first store point and the move is
        // possible. With the head on the first store point, the node above is the root, which has
        // another type, so the answer is AtEnd.
        return above && above->GetType() == StorePointType ? HeadMove::Possible : HeadMove::AtEnd;
    }
    return Graph.GetChildren(head).empty() ? HeadMove::AtEnd : HeadMove::Possible;
}

bool UndoHistory::CanUndo() const
{
    return CheckHeadMove(true) == HeadMove::Possible;
}

bool UndoHistory::CanRedo() const
{
    return CheckHeadMove(false) == HeadMove::Possible;
}

bool UndoHistory::CanMoveHead(bool up) const
{
    // NoStorePoint has one message for both directions. AtEnd leaves the switch, because its
    // message depends on the direction.
    switch (CheckHeadMove(up)) {
    case HeadMove::Possible:
        return true;
    case HeadMove::NoStorePoint:
        spdlog::warn("Cannot Move Up anywhere as no storepoint exists!!!");
        LogToGUI("<br><span style='color:gray'>Undo/Redo :  </span> <span style='color:orange'>No storepoint "
                 "exists!</span>",
                 true);
        return false;
    case HeadMove::AtEnd:
        break;
    }
    if (up) {
        spdlog::info("We are already at the 1st UndoRedo Node, cannot go Up anymore");
        LogToGUI("<br><span style='color:gray'>Undo : </span> <span style='color:orange'>Cannot undo "
                 "anymore</span>",
                 true);
    } else {
        spdlog::info("We are Already at the Last UndoRedo, cannot move down anymore");
        LogToGUI("<br><span style='color:gray'>Redo : </span> <span style='color:orange'>Cannot redo "
                 "anymore</span>",
                 true);
    }
    return false;
}

// ---------------------------------------------------------------- undo and redo

bool UndoHistory::Undo()
{
    // Held over the check, the reading, the applying and the move of the head, which all have to
    // see the same chain.
    std::lock_guard lock(GlobalSceneMutex);
    if (!CanMoveHead(true))
        return false;
    spdlog::info("Calling UNDOs");
    // Read in full before anything is applied, so a failure leaves both the scene and the head as
    // they were.
    auto step = ReadStep(Anchor(HeadAnchor), true);
    if (!step) {
        LogToGUI("<br><span style='color:gray'>Undo : </span> <span style='color:orange'>The last change could "
                 "not be undone: its record is unreadable. Nothing was changed.</span>",
                 true);
        return false;
    }
    ApplyStep(*step);
    // The head still stands on the step just undone, and its Parent names the store point above.
    // Undoing Diff_1 therefore leaves the head on Diff_0, whose step is the next to undo.
    const SGBaseNode* head = Graph.GetSGNode(Anchor(HeadAnchor));
    SetAnchor(HeadAnchor, head ? head->ValueOf<std::string>("Parent") : std::string());
    spdlog::info("Head Moved Up by One");
    LogToGUI("<br><span style='color:grey'>Undo Called</span>", false);
    return true;
}

bool UndoHistory::Redo()
{
    std::lock_guard lock(GlobalSceneMutex);
    // A pass also means that the head has a child, so front() below has an element to return.
    if (!CanMoveHead(false))
        return false;
    spdlog::info("Calling REDOs");
    // The step is read before the head moves, so an unreadable one leaves the head where it is.
    const std::string next = Graph.GetChildren(Anchor(HeadAnchor)).front();
    auto step = ReadStep(next, false);
    if (!step) {
        LogToGUI("<br><span style='color:gray'>Redo : </span> <span style='color:orange'>The next change could "
                 "not be redone: its record is unreadable. Nothing was changed.</span>",
                 true);
        return false;
    }
    SetAnchor(HeadAnchor, next);
    spdlog::info("Head Moved Down by One");
    ApplyStep(*step);
    LogToGUI("<br><span style='color:grey'>Redo Called</span>", false);
    return true;
}

std::optional<StorePointStep> UndoHistory::ReadStep(const std::string& storePointUUID, bool undo) const
{
    // Two passes are needed because a Modify or Conn record may name an attribute of a node that
    // this same step brings back, wherever the two stand in the list. The first pass decodes the
    // nodes, the second the attributes. An exception in either gives up the whole step.
    SGBaseNode* storePoint = Graph.GetSGNode(storePointUUID);
    auto* list = storePoint && storePoint->GetType() == StorePointType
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
            // Modify and Conn are the ends of the known range; a kind outside it refuses the whole
            // step.
            if (record.diffop < Modify || record.diffop > Conn)
                throw std::runtime_error("unknown record kind " + std::to_string(record.diffop));
            if (Recreates(record.diffop, undo)) {
                // Asked now, because ApplyStep has already changed other nodes by the time it
                // might find that the type cannot be created.
                if (!SceneGraph::HasNodeClass(record.type))
                    throw std::runtime_error("node type " + std::to_string(record.type) + " cannot be created");
                staged.Body = LoadNodeArchive(record.payload);
                if (QUuidToString(staged.Body->UUID) != record.uuid)
                    throw std::runtime_error("node archive of another node");
                for (const auto& [name, attribute] : staged.Body->Attributes)
                    recreated[attribute->GetUUIDString()] = attribute;
            }
            // Each turn pushes one staged record or throws, so index i means the same change in
            // both lists during the second pass.
            step.Records.push_back(std::move(staged));
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            StagedRecord& staged = step.Records[i];
            if (staged.Kind != Modify && staged.Kind != Conn)
                continue;
            // The registry is asked first, then the nodes still to be re-created. An attribute
            // found in neither leaves Apply empty, and ApplyStep passes over the record.
            staged.Attribute = Graph.GetAttributeByUUID(staged.UUID);
            if (!staged.Attribute) {
                if (const auto found = recreated.find(staged.UUID); found != recreated.end())
                    staged.Attribute = found->second;
            }
            // The payload is decoded here, while the returned function sets it later, so bytes
            // that do not decode are noticed before the scene is touched.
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

void UndoHistory::ApplyStep(StorePointStep& step)
{
    const bool undo = step.Undo;
    // Undo brings deleted nodes back first, so that value and connection records find their
    // attributes, and removes the created nodes last. Redo re-creates, then removes, then sets
    // values and connections on the nodes that remain.
    const std::array<std::int32_t, 4> passes =
        undo ? std::array<std::int32_t, 4>{Delete, Modify, Conn, Create}
             : std::array<std::int32_t, 4>{Create, Delete, Modify, Conn};
    // Records name attributes by UUID: a node re-created later in the step brings new attribute
    // objects under the same UUIDs, so the final commit looks each up again.
    std::vector<std::string> commitList;
    bool valuesChanged = false;
    bool structureChanged = false;
    // Connection records rewrite both ends' lists in place, past Connect and DisConnect.
    Graph.AdvanceConnectionGeneration();

    for (const std::int32_t kind : passes) {
        for (StagedRecord& record : step.Records) {
            if (record.Kind != kind)
                continue;
            if (Recreates(kind, undo)) {
                if (Graph.GetSGNode(record.UUID)) {
                    spdlog::critical("RestoreStorePoint(): node {} exists already, it is not re-created", record.UUID);
                    continue;
                }
                SGBaseNode* node = Graph.GetSGNode(Graph.CreateNode(record.NodeType, "", false));
                if (!node || !record.Body)
                    continue;
                // The order matters: the node is registered under the UUID CreateNode gave it,
                // Adopt replaces that with the archived one, and AddNode registers it again.
                // Adopting first would leave the registry with a key the node no longer has.
                Graph.UnregisterNode(node);
                NodeArchiveAccess::Adopt(*node, std::move(*record.Body));
                // The body has been moved from; it is cleared so the record no longer counts as
                // holding one.
                record.Body.reset();
                Graph.AddNode(node);
                node->MarkDirty(true);
                structureChanged = true;
                continue;
            }
            if (Removes(kind, undo)) {
                Graph.DeleteNode(record.UUID, false);
                structureChanged = true;
                continue;
            }
            const auto attribute = Graph.GetAttributeByUUID(record.UUID);
            // In a redo the Delete pass has already run, so a connection end on a removed node is
            // expected to be missing here and is only noted as information.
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
            // The archive holds the state after the edit together with the baseline from before
            // it. For a value changed from 2 to 5, redo stops at 5, while undo goes on with Revert
            // and ends at 2.
            record.Apply();
            if (undo)
                attribute->Revert();
            // Apply writes past the usual value path, so the owner is marked dirty here for its
            // results to be computed again.
            if (SGBaseNode* owner = attribute->GetOwnerNode())
                owner->MarkDirty(true);
            commitList.push_back(record.UUID);
            valuesChanged = true;
        }
    }

    // The state reached becomes the baseline of the next edit. Undoing a creation removes the node
    // in the last pass, so its attributes are no longer found and are skipped.
    for (const std::string& uuid : commitList) {
        if (const auto attribute = Graph.GetAttributeByUUID(uuid)) {
            attribute->Commit(true);
            if (SGBaseNode* owner = attribute->GetOwnerNode())
                owner->MarkDirty(true);
        }
    }
    // Drops what the calls above recorded. Left in Pending, it would make the next CreateStep
    // store the undo itself as an edit and prune the steps left to redo.
    Reset();
    // Sent once for a step, after the records are applied and committed, so a slot that runs at
    // once sees the finished state.
    if (valuesChanged)
        emit Graph.SGValuesChanged();
    if (structureChanged)
        emit Graph.SGStructureChanged();
}

// ---------------------------------------------------------------- cutting off the redo branch

void UndoHistory::PruneBranch(const std::string& storePointUUID)
{
    const std::vector<std::string> children = Graph.GetChildren(storePointUUID);
    std::vector<std::string> removed;
    for (const std::string& child : children) {
        SGBaseNode* node = Graph.GetSGNode(child);
        // The root also has scene nodes as children, and these must stay.
        if (!node || node->GetType() != StorePointType)
            continue;
        // Cut off before any removal, so the store point that stays no longer names the child as
        // its own.
        Graph.DisConnectByName(storePointUUID, "Self", child, "Parent", false);
        removed.push_back(child);
    }
    if (removed.empty())
        return;

    // Follows the first child at each level down to the end of the chain. With A, B and C below
    // the given store point, first is A and last is C: the loop removes C and then B, and A goes
    // after it.
    const std::string first = removed.front();
    std::string last = first;
    for (auto below = Graph.GetChildren(last); !below.empty(); below = Graph.GetChildren(last))
        last = below.front();

    // Deepest first, each store point cut from the one above it before it goes.
    std::string current = last;
    while (current != first) {
        SGBaseNode* node = Graph.GetSGNode(current);
        const std::string above = node ? node->ValueOf<std::string>("Parent") : std::string();
        // Without a store point above there is nothing to climb to, so this node is removed and
        // the loop ends; first is still removed below.
        if (above.empty() || !Graph.GetSGNode(above)) {
            spdlog::critical("PruneStorePointBranch(): store point {} has no store point above it", current);
            Graph.RemoveNode(current, false);
            break;
        }
        Graph.DisConnectByName(above, "Self", current, "Parent", false);
        Graph.RemoveNode(current, false);
        current = above;
    }
    // It was disconnected from the given store point at the start, so only the node itself is left
    // to remove.
    Graph.RemoveNode(first, false);
}

} // namespace TAVO::SG
