#pragma once
// SceneGraph: the one object holding the whole scene graph. It owns every registered node, finds
// nodes and attributes by UUID text and nodes by the object they wrap, keeps the UUIDs of the default
// nodes, records what changed since the last undo store point, makes and breaks connections, creates
// nodes by type, and tells the interface and the renderer about changes through its signals.
//
// Locking: callers hold GlobalSceneMutex while they read or change the graph; CreateRootNode,
// ClearScene and CreateDefaultScene assume it is held, NewScene, the scene file reader, Undo and
// Redo take it themselves. Every change of the registries (AddNode, RegisterAttribute,
// UnregisterNode, emptying them) also holds GlobalSceneGraphMutex, which GetGUIData holds while it
// walks them. The undo history (UndoHistory.h) has its own lock for what it records, because
// attribute writes on separate nodes may run in parallel tasks under one holder of GlobalSceneMutex.
#include "core/utils/ObjectPool.h"
#include "scenegraph/attributes/AttributeInfo.h"
#include "scenegraph/core/AttributeTable.h"
#include "scenegraph/core/NodeRegistry.h"
#include "scenegraph/core/SceneFileFormat.h"
#include "scenegraph/core/UndoHistory.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace TAVO::Base {
class BaseNode;
}

namespace TAVO::SG {

class SGBaseAttribute;
class SGBaseNode;
namespace SceneFile {
struct ParsedScene;
}

class SceneGraph : public QObject {
    Q_OBJECT

public:
    using NodeMap = NodeRegistry::Ordered;

    // The scene graph, created on first use (root, then the default scene). A call made on the creating
    // thread while creation runs gets the published instance; other threads wait until creation is done.
    static SceneGraph* GetInstance();
    ~SceneGraph() override;

    // --- Registration ---
    void AddNode(SGBaseNode* node);
    void RegisterAttribute(const std::shared_ptr<SGBaseAttribute>& attribute);
    void UnregisterNode(SGBaseNode* node);

    // --- Look-ups (no lock, no message, never create entries) ---
    SGBaseNode* GetSGNode(const std::string& uuid) const;
    std::shared_ptr<SGBaseAttribute> GetAttributeByUUID(std::string_view uuid) const;
    SGBaseNode* GetSGNodeForBaseNode(const std::shared_ptr<Base::BaseNode>& object) const;
    std::string GetSGNodeUUIDForBaseNode(const std::shared_ptr<Base::BaseNode>& object) const;
    std::string GetRootUUID() const;
    std::vector<std::string> GetUUIDsOfType(int nodeType) const;
    const NodeMap& GetSGNodeMap() const { return Nodes.InUUIDOrder(); }
    // In no particular order. Keyed by the UUID itself: a look-up by text reads the text's UUID,
    // and registering an attribute makes no text.
    using AttributeRegistry = AttributeTable;
    const AttributeRegistry& GetAttributeMap() const { return Attributes; }

    // --- Connection generation ---
    // Grows with every change that can change what the wiring says: a connection made or broken,
    // a node or attribute registered or unregistered (creation, deletion, UUID change, clear, load),
    // an undo or redo step. What a reader derived from the wiring alone (a joint hierarchy, the
    // curves that drive a joint) holds while it stays the same. Starts at 1.
    std::uint64_t GetConnectionGeneration() const { return ConnectionGeneration.load(std::memory_order_relaxed); }
    // For code that rewrites connection ends without Connect or DisConnect (an undo step).
    void AdvanceConnectionGeneration() { ConnectionGeneration.fetch_add(1, std::memory_order_relaxed); }

    // --- Undo: the history (UndoHistory.h, which states the locking), and forwards under the names
    // the rest of the program calls ---
    UndoHistory& GetUndoHistory() { return History; }
    // By UUID, for callers that hold no reference; unknown UUIDs are ignored. An attribute is recorded
    // as an input write records it.
    void AddNewNodeToStorePoint(const std::string& uuid);
    void AddModifiedNode(const std::string& uuid);
    void AddModifiedAttribute(const std::string& uuid);
    void AddNewlyModifiedConn(const std::string& uuid);
    void CommitNode(const std::string& uuid);
    std::set<std::string> GetNewlyModifiedNodes() const { return History.ModifiedNodes(); }
    std::set<std::string> GetNewlyModifiedAttribs() const { return History.ModifiedAttributes(); }
    std::set<std::string> GetNewlyModifiedConns() const { return History.ModifiedConnections(); }
    std::set<std::string> GetNewlyAddedNodes() const { return History.AddedNodes(); }
    std::vector<DeletedSnapshot> GetDeletedNodes() const { return History.DeletedNodes(); }
    std::map<std::string, DeletedSnapshot> GetDeletedAttribs() const { return History.DeletedAttributes(); }
    void InitStorePoints() { History.Start(); }
    void CreateStorePoint() { History.CreateStep(); }
    bool Undo() { return History.Undo(); }
    bool Redo() { return History.Redo(); }
    void StashAllAttribVal() { History.CommitAll(); }
    void PruneStorePointBranch(const std::string& uuid) { History.PruneBranch(uuid); }
    unsigned int GetDiffCounter() const { return History.StepCounter(); }

    // --- Node deletion (NodeDeletion.cpp). The caller holds GlobalSceneMutex. ---
    // Deletes the node and its descendants (descendants first), snapshotting undoable ones for the
    // next store point. Always true.
    bool DeleteNode(const std::string& uuid, bool notify);
    // Unregisters and destroys one node; false when it is not registered.
    bool RemoveNode(const std::string& uuid, bool notify);
    // Breaks every connection of the node, recording both ends unless temporary. Always true.
    bool DisconnectNode(const std::string& uuid);

    // --- Connections ---
    bool Connect(const std::string& sourceUUID, const std::string& destinationUUID, bool quiet);
    // Connect for two registered attributes at hand (what Connect finds by their UUID texts), so
    // that a caller wiring many new nodes makes and reads no UUID text per connection. A caller that
    // knows every node upstream of the source's node (other than that node; UpstreamOf) passes them
    // as sourceUpstream: the cycle check is then a look-up in them instead of a search.
    bool ConnectAttributes(const std::shared_ptr<SGBaseAttribute>& source,
                           const std::shared_ptr<SGBaseAttribute>& destination, bool quiet,
                           const std::vector<const SGBaseNode*>* sourceUpstream = nullptr);
    // One pair of ConnectAttributeBatch: a registered source and the registered input it is to feed,
    // both not null.
    struct ConnectionEnds {
        const std::shared_ptr<SGBaseAttribute>* Source = nullptr;
        const std::shared_ptr<SGBaseAttribute>* Destination = nullptr;
    };
    static constexpr std::size_t MaxConnectionBatch = 8;
    // ConnectAttributes(source, destination, quiet, &sourceUpstream) for each pair in order, to the
    // same end: the same lists in the same order, each connection its own generation, logged and
    // recorded for undo. Meant for the inputs a new node takes from the nodes that feed it: when
    // every pair would be accepted, no destination has a source yet or comes twice, no end belongs
    // to a temporary effector and there are at most MaxConnectionBatch pairs, the wiring log and the
    // undo history are written once for the batch. Any other batch is connected one by one, with
    // the same refusals and lines. Answers how many pairs were connected.
    std::size_t ConnectAttributeBatch(const ConnectionEnds* pairs, std::size_t count, bool quiet,
                                      const std::vector<const SGBaseNode*>& sourceUpstream);
    // ConnectByName for two nodes at hand.
    bool ConnectNodesByName(const SGBaseNode& sourceNode, const std::string& sourceName,
                            const SGBaseNode& destinationNode, const std::string& destinationName, bool quiet,
                            const std::vector<const SGBaseNode*>* sourceUpstream = nullptr);
    // The same for names a node class spells out: found through the nodes' name slots, without
    // making a string of either (a curve's inputs are fed by name from one timeline and one layer).
    bool ConnectNodesByName(const SGBaseNode& sourceNode, const char* sourceName, const SGBaseNode& destinationNode,
                            const char* destinationName, bool quiet,
                            const std::vector<const SGBaseNode*>* sourceUpstream = nullptr);
    // ConnectAttributes for the registry's attributes under the two ends' UUIDs (refused with Connect's
    // lines when one is not registered), whose destination is marked dirty but does not pull its new
    // value: for a caller that gives the source's node other inputs right after and reads the
    // destination then, so that the node is not evaluated once more before, with the inputs it is
    // about to lose.
    bool ConnectWithoutPull(const SGBaseAttribute& source, const SGBaseAttribute& destination, bool quiet,
                            const std::vector<const SGBaseNode*>* sourceUpstream);
    // The nodes from which connections lead to any of nodes, the nodes themselves included, as the
    // cycle search of Connect walks them (along inputs to their sources).
    std::vector<const SGBaseNode*> UpstreamOf(std::initializer_list<const SGBaseNode*> nodes) const;
    bool ConnectByName(const std::string& sourceNodeUUID, const std::string& sourceName,
                       const std::string& destinationNodeUUID, const std::string& destinationName, bool quiet);
    bool DisConnect(const std::string& sourceUUID, const std::string& destinationUUID, bool quiet);
    bool DisConnectByName(const std::string& sourceNodeUUID, const std::string& sourceName,
                          const std::string& destinationNodeUUID, const std::string& destinationName, bool quiet);

    // --- Node factory ---
    std::string CreateNode(int nodeType, std::string name, bool quiet);
    std::string CreateSGNodeFromBaseNode(int nodeType, std::shared_ptr<Base::BaseNode> object, bool quiet);
    // A node of the type with its object, made but not registered: for a caller that builds nodes
    // before it takes GlobalSceneMutex and registers them under it with AddMadeNode. Reads nothing
    // of the graph, so it needs no lock; nothing may be written to the node before it is registered.
    // Null when the type has no node class.
    static std::unique_ptr<SGBaseNode> MakeUnregisteredNode(int nodeType, std::string name);
    // Registers a node made by MakeUnregisteredNode as CreateNode would, and answers its UUID
    // (empty for a null node). The caller holds GlobalSceneMutex.
    std::string AddMadeNode(std::unique_ptr<SGBaseNode> node, bool quiet);
    static std::string GetNodeTypeName(int nodeType);
    // Whether CreateNode makes a node for this type id.
    static bool HasNodeClass(int nodeType);
    // Whether creating a node of this type announces a structure change to the renderer.
    static bool IsStructureChangeType(int nodeType);

    // --- Animation queries (AnimationQueries.cpp). No lock; nothing changed; reads may evaluate. ---
    // The curve node that animates the node's attribute in that layer: walks the curve chain from the
    // curve that drives the attribute down through InVal. Empty when no curve of the chain is in the layer.
    std::string GetAnimCurveInLayer(std::string uuid, std::string attributeName, std::string layerUUID);
    // The same walk from a node in hand, answering the curve's node (null when none): no UUID text
    // is looked up on the way, for callers that ask for many attributes at once. attributeName is a
    // literal (the node remembers where it found it by its address).
    SGBaseNode* GetAnimCurveNodeInLayer(SGBaseNode* node, const char* attributeName, const std::string& layerUUID);
    // The same, appending every "AnimLayer" input the walk read to layerInputs: for a caller that
    // keeps the answer while those inputs keep their values.
    SGBaseNode* GetAnimCurveNodeInLayer(SGBaseNode* node, const char* attributeName, const std::string& layerUUID,
                                        std::vector<const SGBaseAttribute*>& layerInputs);
    // Entry `index` of the stack's AnimLayers; empty for an unknown stack or an index outside the list.
    std::string GetAnimLayerAt(std::string stackUUID, int index);
    // The current animation stack of the scene above a joint, effector or transform; empty when there is
    // none on the way. Other node types log a critical line and answer empty.
    std::string GetCurrentAnimStackFor(std::string uuid);
    // The nearest ancestor of type Scene through the Parent values; empty when there is none.
    std::string GetSceneAbove(std::string uuid);
    // Whether a curve drives a translation or scale input, or any input of an Euler-to-quaternion node
    // that drives the rotation (RotGoal of an effector).
    bool HasAnimationCurves(std::string uuid);

    // --- Animation stacks (AnimationStacks.cpp) ---
    // A new stack (named "AnimStack0" when the name is empty) with one layer "BaseAnimLayer" below the
    // scene (the current scene when empty), made the scene's current stack and recorded for undo.
    // Answers the stack's UUID; an unknown scene is reported and nothing is created (empty answer).
    std::string CreateAnimStackWithBaseLayer(std::string name, std::string sceneUUID);

    // --- Hierarchy queries (HierarchyQueries.cpp). No lock, nothing changed; reads may evaluate. ---
    // Owners of the destinations of the node's output outName that are named inName, in connection order.
    std::vector<std::string> GetNodesBelowOutAttribWithInAttribName(std::string uuid, std::string outName,
                                                                    std::string inName);
    // The nodes whose "Parent" is fed by this node's "Self", in the order they were connected.
    std::vector<std::string> GetChildren(std::string uuid);
    // Appends the subtree in post-order (descendants first, the node last) and returns the list.
    std::vector<std::string>& CollectSubtree(std::string uuid, std::vector<std::string>& list);
    // The nodes on the other end of the node's attribute name whose attribute is named otherName.
    std::vector<std::string> GetConnectedNodes(std::string uuid, std::string name, std::string otherName);
    // The same for an attribute at hand.
    static std::vector<std::string> GetConnectedNodes(SGBaseAttribute& attribute, std::string_view otherName);
    // The UUID text of the node's attribute, empty when the node or the attribute is missing.
    std::string GetAttributeUUID(std::string uuid, std::string name);
    // The top-most node of type Transform on the way up through stored "Parent" values (the node
    // itself included), or empty.
    std::string GetTopTransform(std::string uuid);
    bool IsVisible(std::string uuid);
    bool IsParentVisible(std::string uuid);
    // One line per node on standard output, children indented one "|" deeper.
    void PrintHierarchy(std::string uuid, int depth);

    // --- Import (ImportSceneGraph.cpp) ---
    // Turns imported objects into nodes below the scene node: a skeleton per joint hierarchy, a node
    // per object, parent connections, joint poses handed to their constraints, mesh material lists
    // and joint skeleton links. The caller holds GlobalSceneMutex for the whole call and owns the
    // progress value and text; every parent and material of an object must be in the set.
    void AddSGNodesFromBaseNodes(std::string sceneUUID, const std::set<std::shared_ptr<Base::BaseNode>>& objects,
                                 double* progress, std::string* progressText);
    const std::vector<std::shared_ptr<Base::BaseNode>>& GetImportedObjects() const { return ImportedObjects; }

    // --- Scene life cycle (SceneLifeCycle.cpp) ---
    // Replaces the scene by a new default scene and starts its undo history, all under one hold of
    // GlobalSceneMutex (the caller must not hold it); then emits UpdateGUISignal(false).
    static void NewScene();
    // Internal: the caller holds GlobalSceneMutex. Empties the registries (without destroying nodes)
    // and creates the root "SGRoot".
    void CreateRootNode();
    // Internal: the caller holds GlobalSceneMutex. Destroys every node and empties the registries and
    // tracking sets.
    void ClearScene();

    // --- Scene file (SceneFileSave.cpp, SceneFileLoad.cpp) ---
    // Writes the whole scene to fileName (UTF-8). The graph is copied under GlobalSceneMutex (the caller
    // must not hold it); formatting, compression and the write happen after it is released, to a
    // temporary file renamed over the target. False, with a red message, when the file could not be written; the old
    // file is then untouched.
    bool SaveToFile(std::string fileName);
    // What the save formats: the header, node and connection records of the scene, store points left
    // out, with copies of the values. Internal: the caller holds GlobalSceneMutex.
    SceneFile::SceneContent CollectSceneFileContent();
    // The same records as the file holds them, parsed into Qt JSON objects (for tests and tools).
    // Internal: the caller holds GlobalSceneMutex.
    SceneFile::SceneRecords CollectSceneFileRecords();
    // Replaces the scene by the one in fileName. The whole file is read, uncompressed, parsed and
    // checked first; a file that fails gets a red message and the scene stays exactly as it was
    // (false). Otherwise clear and rebuild run under one hold of GlobalSceneMutex (the caller must not
    // hold it); SGReInitialized is emitted under it, UpdateGUISignal(false) after it.
    bool LoadFromFile(std::string fileName);

    // --- Default nodes ---
    std::string GetDefaultCamera() const { return DefaultCamera; }
    std::string GetDefaultLight() const { return DefaultLight; }
    std::string GetDefaultIKHandler() const { return DefaultIKHandler; }
    std::string GetDefaultRetargeter() const { return DefaultRetargeter; }
    std::string GetDefaultMirroring() const { return DefaultMirroring; }
    std::string GetDefaultSkinning() const { return DefaultSkinning; }
    std::string GetDefaultSpline() const { return DefaultSpline; }
    std::string GetDefaultCamStore() const { return DefaultCamStore; }
    std::string GetDefaultSketchSolver() const { return DefaultSketchSolver; }
    std::string GetDefaultTimeline() const { return DefaultTimeline; }
    // The same without a copy; valid until the default timeline changes (a new or loaded scene).
    const std::string& GetDefaultTimelineRef() const { return DefaultTimeline; }
    std::string GetDefaultOrientCube() const { return DefaultOrientCube; }
    std::string GetDefaultAllSettingsNode() const { return DefaultAllSettingsNode; }
    std::string GetDefaultScene() const { return DefaultScene; }
    std::string GetCurrentScene() const { return CurrentScene; }
    void SetCurrentScene(std::string uuid) { CurrentScene = std::move(uuid); }
    void SetDefaultScene(std::string uuid) { DefaultScene = std::move(uuid); }
    void SetDefaultSkinning(std::string uuid) { DefaultSkinning = std::move(uuid); }
    void SetDefaultIKHandler(std::string uuid) { DefaultIKHandler = std::move(uuid); }
    void SetDefaultTimeline(std::string uuid) { DefaultTimeline = std::move(uuid); }
    void SetDefaultAllSettingsNode(std::string uuid) { DefaultAllSettingsNode = std::move(uuid); }

    bool GetIsLoadingFile() const { return IsLoadingFile; }
    // Set by the scene-file reader while it reads; the interface description is empty meanwhile.
    void SetIsLoadingFile(bool loading) { IsLoadingFile = loading; }
    bool GetSendGUIData() const { return SendGUIData; }

    // --- Interface description (SceneDescription.cpp) ---
    // The JSON text {"SGNodes": [...]} of the panel nodes (settings, IK handlers, retargeters,
    // mirroring, scenes, animation stacks, sketch splines, image overlays, reference postures) and
    // every other selected node, as brief records; empty while SendGUIData is off or a file loads.
    // Holds GlobalSceneGraphMutex, never GlobalSceneMutex (commands emit UpdateGUISignal while they
    // hold it and the interface reads this on the same thread), and evaluates nothing: every value is
    // the one stored by the last evaluation.
    std::string GetGUIData();
    // Flips SendGUIData and logs the new value. No lock.
    void ToggleSendGUIData();

signals:
    void SGReInitialized();
    void SGValuesChanged();
    void SGStructureChanged();
    void TreeModelStructureChanged();
    void UpdateGUISignal(bool);
    void UpdateACsSignal(bool);
    void UpdateProgressExport();
    void UpdateProgressImport();
    void videoPlaybackStarted();
    void videoPlaybackStopped();
    void updateProcessingProgress(double);
    void processingEnd();
    void UpdateViewportTimer();

public slots:
    void videoPlaybackStartedSlot();
    void videoPlaybackStoppedSlot();

private:
    SceneGraph();
    // The singleton when it has been created, else null; never creates it.
    static SceneGraph* GetExistingInstance();
    // Internal: the caller holds GlobalSceneMutex. Adds the default nodes below the root of a graph
    // that holds only its root, starts the undo history and emits SGReInitialized.
    void CreateDefaultScene();
    // Creates a default node below the root, stores its UUID and sets its undoable flag.
    SGBaseNode* CreateDefaultNode(int nodeType, const char* name, std::string& stored, bool undoable);
    // The load after its checks (SceneFileLoad.cpp). Internal: the caller holds GlobalSceneMutex.
    void RebuildFromRecords(SceneFile::ParsedScene& scene);
    void RepairLoadedJoints();
    void RepairLoadedSkeletons();
    void RepairLoadedMeshes();
    // Whether a connection from the source's node to the destination's node would close a cycle.
    bool ClosesCycle(const SGBaseAttribute& source, const SGBaseAttribute& destination) const;
    bool IsTemporaryConnection(const SGBaseAttribute& a, const SGBaseAttribute& b) const;
    // The registry's attribute under the attribute's UUID, or null.
    std::shared_ptr<SGBaseAttribute> RegisteredAttribute(const SGBaseAttribute& attribute) const;
    // ConnectAttributes for the registry's attributes under the two ends' UUIDs (refused with Connect's
    // lines when one is not registered).
    bool ConnectRegisteredEnds(const SGBaseAttribute& source, const SGBaseAttribute& destination, bool quiet,
                               const std::vector<const SGBaseNode*>* sourceUpstream);
    // ConnectAttributes and ConnectRegisteredEnds, the destination pulling its new value or not.
    bool ConnectAttributesPulling(const std::shared_ptr<SGBaseAttribute>& source,
                                  const std::shared_ptr<SGBaseAttribute>& destination, bool quiet,
                                  const std::vector<const SGBaseNode*>* sourceUpstream, bool pull);
    bool ConnectRegisteredEndsPulling(const SGBaseAttribute& source, const SGBaseAttribute& destination, bool quiet,
                                      const std::vector<const SGBaseNode*>* sourceUpstream, bool pull);
    // The registry insert of an attribute; the caller holds GlobalSceneGraphMutex.
    void RegisterAttributeLocked(const std::shared_ptr<SGBaseAttribute>& attribute);
    // Empties the node, attribute and object registries without destroying nodes; locks GlobalSceneGraphMutex.
    void ClearRegistries();

    SGBaseNode* Root = nullptr;
    NodeRegistry Nodes;
    // Hashed: an import registers thousands of attributes under the scene mutex, and every
    // connection looks two of them up by UUID text.
    AttributeRegistry Attributes;
    // Its entries come from the object pool: an import registers hundreds of nodes at once.
    std::map<std::shared_ptr<Base::BaseNode>, SGBaseNode*, std::less<std::shared_ptr<Base::BaseNode>>,
             Common::PoolAllocator<std::pair<const std::shared_ptr<Base::BaseNode>, SGBaseNode*>>>
        ObjectNodes;

    UndoHistory History{*this};

    std::string DefaultCamera;
    std::string DefaultLight;
    std::string DefaultIKHandler;
    std::string DefaultRetargeter;
    std::string DefaultMirroring;
    std::string DefaultSkinning;
    std::string DefaultSpline;
    std::string DefaultCamStore;
    std::string DefaultSketchSolver;
    std::string DefaultTimeline;
    std::string DefaultOrientCube;
    std::string DefaultAllSettingsNode;
    std::string DefaultScene;

    std::vector<std::shared_ptr<Base::BaseNode>> ImportedObjects;
    std::atomic<std::uint64_t> ConnectionGeneration{1};
    std::string CurrentScene;
    // Written by a load on a worker thread while the GUI thread's panel refresh reads it.
    std::atomic<bool> IsLoadingFile{false};
    bool SendGUIData = true;
};

} // namespace TAVO::SG
