#pragma once
// UndoHistory: the scene's undo and redo. Edits are recorded as they happen (a new node, a changed
// input, a changed connection, a deleted node); CreateStep turns what was recorded since the last step
// into one store point, a Diff node chained below the previous one under the root, and Undo and Redo
// walk that chain. The settings node keeps the chain's two anchors, FirstStorePoint and StorePointHead,
// so that they travel with the scene.
//
// Lifetime: recorded nodes and attributes are held by pointer. The scene graph calls Forget before a
// node leaves its registry and Reset before it destroys the scene, so no pointer kept here outlives its
// node. A recorded connection end whose node left is kept by its UUID text: the snapshot taken when
// the node was deleted stands in for it.
//
// Locking: the Record functions may run in parallel tasks (attribute writes on separate nodes under one
// holder of GlobalSceneMutex) and take the history's own lock. Start, CreateStep, CommitAll, CommitNode
// and PruneBranch need the caller to hold GlobalSceneMutex; Undo and Redo take it themselves.
#include "scenegraph/core/PointerSet.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TAVO::SG {

class SceneGraph;
class SGBaseAttribute;
class SGBaseNode;
struct StorePointStep;

// A deleted node (type id, node archive) or one of its attributes (type 0, attribute archive), kept
// for the next store point.
struct DeletedSnapshot {
    std::string UUID;
    int Type = 0;
    std::string Bytes;
};

class UndoHistory {
public:
    explicit UndoHistory(SceneGraph& graph);
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // --- Recording for the next step. Nodes and attributes must be registered with the graph. ---
    // A node made by a command (undoable nodes only): the step re-creates it on redo.
    void RecordNewNode(SGBaseNode& node);
    // A node whose state changed (undoable nodes only).
    void RecordNodeChange(SGBaseNode& node);
    // An input written with a new value: the owner is recorded as changed and the input as modified,
    // when the owner is undoable and (for the input) the input too.
    void RecordInputChange(SGBaseNode& owner, SGBaseAttribute& input);
    // An end of a connection made or broken, whatever the undoable flags.
    void RecordConnectionChange(SGBaseAttribute& end);
    // Both ends of a connection made or broken, under one hold of the history's lock.
    void RecordConnectionChange(SGBaseAttribute& source, SGBaseAttribute& destination);
    // The same for count pairs (source, destination), in order, under one hold of the lock.
    void RecordConnectionChanges(const std::pair<SGBaseAttribute*, SGBaseAttribute*>* ends, std::size_t count);
    // Keeps a snapshot of an undoable node and its attributes before it is deleted.
    void RecordDeletion(SGBaseNode& node);
    // The node leaves the graph: nothing of it is held by pointer any more.
    void Forget(SGBaseNode& node);
    // Drops everything recorded since the last step (the step counter stays).
    void Reset();

    // --- Steps ---
    // A fresh history: the old chain removed, "FirstStorePoint" below the root as first store point and
    // head, counter 0, nothing recorded, every input committed as baseline.
    void Start();
    // Turns everything recorded since the last step into one store point "Diff_<n>" below the head
    // (cutting off the redo branch) and makes it the head. Nothing recorded: no store point.
    void CreateStep();
    // One step back or forward. A step whose records cannot all be read changes nothing (head, scene and
    // history stay) and shows an orange line; so does a step at either end of the chain. True when applied.
    bool Undo();
    bool Redo();
    // Whether Undo or Redo would find a step to apply (nothing is shown).
    bool CanUndo() const;
    bool CanRedo() const;
    // Every undoable input of an undoable node takes its current value as committed baseline, and every
    // other attribute whose connections changed takes them as baseline.
    void CommitAll();
    void CommitNode(SGBaseNode& node);
    // Removes the store points below the given one (the redo branch).
    void PruneBranch(const std::string& storePointUUID);
    unsigned int StepCounter() const { return Counter; }

    // --- What is recorded for the next step, as UUID texts ---
    std::set<std::string> ModifiedNodes() const;
    std::set<std::string> ModifiedAttributes() const;
    std::set<std::string> ModifiedConnections() const;
    std::set<std::string> AddedNodes() const;
    std::vector<DeletedSnapshot> DeletedNodes() const;
    std::map<std::string, DeletedSnapshot> DeletedAttributes() const;

private:
    enum class HeadMove { Possible, NoStorePoint, AtEnd };

    // What was recorded since the last step.
    struct Recorded {
        PointerSet<SGBaseNode> AddedNodes;
        PointerSet<SGBaseNode> ModifiedNodes;
        PointerSet<SGBaseAttribute> ModifiedAttributes;
        PointerSet<SGBaseAttribute> ModifiedConnections;
        std::set<std::string> DepartedConnections; // recorded ends whose node has left the graph
        std::vector<DeletedSnapshot> DeletedNodes;
        std::map<std::string, DeletedSnapshot> DeletedAttributes;
    };

    Recorded TakeRecorded();
    std::string Anchor(const char* name) const;
    void SetAnchor(const char* name, const std::string& uuid);
    HeadMove CheckHeadMove(bool up) const;
    // CheckHeadMove with the boundary line shown to the user when the head cannot move.
    bool CanMoveHead(bool up) const;
    // Reads every record of a store point; nothing when one cannot be read.
    std::optional<StorePointStep> ReadStep(const std::string& storePointUUID, bool undo) const;
    void ApplyStep(StorePointStep& step);

    SceneGraph& Graph;
    mutable std::mutex Mutex; // guards Pending
    Recorded Pending;
    unsigned int Counter = 0;
};

} // namespace TAVO::SG
