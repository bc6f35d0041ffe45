#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/core/ObjectModelRefresh.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/ShellHooks.h"

#include <QCoreApplication>

#include <spdlog/spdlog.h>

#include <array>
#include <atomic>
#include <thread>

namespace TAVO::SG {

namespace {
// Creation of the singleton. The creating thread publishes the instance to itself before the default
// scene is built (which calls GetInstance again); other threads see it only once creation is complete
// and wait on CreationMutex meanwhile.
std::mutex CreationMutex;
std::atomic<SceneGraph*> ReadyInstance{nullptr};
std::atomic<std::thread::id> CreatingThread{};
SceneGraph* InstanceUnderCreation = nullptr; // read only by the creating thread
} // namespace

SceneGraph* SceneGraph::GetInstance()
{
    if (SceneGraph* ready = ReadyInstance.load(std::memory_order_acquire))
        return ready;
    if (CreatingThread.load(std::memory_order_acquire) == std::this_thread::get_id())
        return InstanceUnderCreation;

    std::lock_guard lock(CreationMutex);
    if (SceneGraph* ready = ReadyInstance.load(std::memory_order_acquire))
        return ready;
    ShellHooks::ShowSplashMessage("Initializing Scene Graph...");
    spdlog::info("+++++++++++++++++++++++ Creating a new scenegraph +++++++++++++++++++++++");
    auto* graph = new SceneGraph();
    // Its signals belong to the GUI thread, whichever thread happened to ask first.
    if (QCoreApplication* app = QCoreApplication::instance())
        graph->moveToThread(app->thread());
    InstanceUnderCreation = graph;
    CreatingThread.store(std::this_thread::get_id(), std::memory_order_release);
    {
        std::lock_guard sceneLock(GlobalSceneMutex);
        graph->CreateRootNode();
        graph->CreateDefaultScene();
    }
    ReadyInstance.store(graph, std::memory_order_release);
    CreatingThread.store(std::thread::id(), std::memory_order_release);
    InstanceUnderCreation = nullptr;
    return graph;
}

SceneGraph* SceneGraph::GetExistingInstance()
{
    return ReadyInstance.load(std::memory_order_acquire);
}

SceneGraph::SceneGraph()
{
    InstallObjectModelRefreshHooks();
}

SceneGraph::~SceneGraph()
{
    spdlog::info("We are Destroying SceneGraph");
    {
        std::lock_guard lock(GlobalSceneMutex);
        ClearScene();
    }
    SceneGraph* self = this;
    ReadyInstance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------- registration

void SceneGraph::AddNode(SGBaseNode* node)
{
    if (!node) {
        spdlog::critical("AddNode: no node given");
        return;
    }
    std::lock_guard lock(GlobalSceneGraphMutex);
    AdvanceConnectionGeneration();
    Nodes.Insert(node->GetUUIDText(), node);
    // Attributes find their owner through the instance's registry; those of a node the instance
    // has just registered know it already, and need not look it up by text (an import registers
    // thousands and then wires them).
    const bool ownersFound = GetExistingInstance() == this;
    const SharedText& ownerText = node->GetSharedUUIDText();
    // A node made ahead (an import makes hundreds before it takes the lock) has its attributes, their
    // info blocks and their table slots out of cache, and each is found through the one before it:
    // they are asked for a run of attributes at a time, stage by stage, so that the misses of a run
    // overlap instead of following one another. Registration itself goes in name order as before.
    constexpr std::size_t Run = 32;
    std::array<const std::shared_ptr<SGBaseAttribute>*, Run> run;
    const auto registerRun = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            PrefetchAttributeHeader(run[i]->get());
        for (std::size_t i = 0; i < count; ++i)
            (*run[i])->PrefetchInfoBlock();
        for (std::size_t i = 0; i < count; ++i)
            Attributes.Prefetch((*run[i])->GetUUID());
        for (std::size_t i = 0; i < count; ++i) {
            const std::shared_ptr<SGBaseAttribute>& attribute = *run[i];
            // As RegisterAttributeLocked files it; the generation advances once for the node.
            Attributes.InsertOrAssign(attribute->GetUUID(), attribute);
            if (ownersFound && ownerText == attribute->GetAttachedNodeText())
                attribute->RememberRegisteredOwner(node);
        }
    };
    std::size_t filled = 0;
    for (const auto& [name, attribute] : node->GetAttributes()) {
        run[filled++] = &attribute;
        if (filled == Run) {
            registerRun(filled);
            filled = 0;
        }
    }
    registerRun(filled);
    // A connection end named by one of these UUIDs now finds its attribute.
    AdvanceConnectionGeneration();
    if (auto object = node->GetObject())
        ObjectNodes[object] = node;
}

void SceneGraph::RegisterAttribute(const std::shared_ptr<SGBaseAttribute>& attribute)
{
    std::lock_guard lock(GlobalSceneGraphMutex);
    RegisterAttributeLocked(attribute);
}

void SceneGraph::RegisterAttributeLocked(const std::shared_ptr<SGBaseAttribute>& attribute)
{
    if (!attribute) {
        spdlog::critical("RegisterAttribute: no attribute given");
        return;
    }
    // A connection end named by this UUID now finds this attribute.
    AdvanceConnectionGeneration();
    Attributes.InsertOrAssign(attribute->GetUUID(), attribute);
}

void SceneGraph::ClearRegistries()
{
    std::lock_guard lock(GlobalSceneGraphMutex);
    AdvanceConnectionGeneration();
    Nodes.Clear();
    Attributes.clear();
    ObjectNodes.clear();
}

void SceneGraph::UnregisterNode(SGBaseNode* node)
{
    if (!node) {
        spdlog::critical("UnregisterNode: no node given");
        return;
    }
    std::lock_guard lock(GlobalSceneGraphMutex);
    AdvanceConnectionGeneration();
    if (Nodes.Find(node->GetUUID())) {
        History.Forget(*node);
        for (const auto& [name, attribute] : node->GetAttributes())
            Attributes.erase(attribute->GetUUID());
        Nodes.Erase(node->GetUUID());
    }
    if (auto object = node->GetObject())
        ObjectNodes.erase(object);
}

// ---------------------------------------------------------------- look-ups

SGBaseNode* SceneGraph::GetSGNode(const std::string& uuid) const
{
    return Nodes.Find(uuid);
}

std::shared_ptr<SGBaseAttribute> SceneGraph::GetAttributeByUUID(std::string_view uuid) const
{
    QUuid key;
    if (!ParseExactUuidText(uuid, key))
        return nullptr; // no registered attribute has any other text
    const auto found = Attributes.find(key);
    return found == Attributes.end() ? nullptr : found->second;
}

SGBaseNode* SceneGraph::GetSGNodeForBaseNode(const std::shared_ptr<Base::BaseNode>& object) const
{
    const auto found = ObjectNodes.find(object);
    return found == ObjectNodes.end() ? nullptr : found->second;
}

std::string SceneGraph::GetSGNodeUUIDForBaseNode(const std::shared_ptr<Base::BaseNode>& object) const
{
    const SGBaseNode* node = GetSGNodeForBaseNode(object);
    return node ? node->GetUUID() : std::string();
}

std::string SceneGraph::GetRootUUID() const
{
    return Root ? Root->GetUUID() : std::string();
}

std::vector<std::string> SceneGraph::GetUUIDsOfType(int nodeType) const
{
    std::vector<std::string> uuids;
    for (const auto& [object, node] : ObjectNodes) {
        if (ObjectModel::TypeOf(object.get()) == nodeType)
            uuids.push_back(node->GetUUID());
    }
    return uuids;
}

// ---------------------------------------------------------------- undo forwards by UUID

void SceneGraph::AddNewNodeToStorePoint(const std::string& uuid)
{
    if (SGBaseNode* node = GetSGNode(uuid))
        History.RecordNewNode(*node);
}

void SceneGraph::AddModifiedNode(const std::string& uuid)
{
    if (SGBaseNode* node = GetSGNode(uuid))
        History.RecordNodeChange(*node);
}

void SceneGraph::AddModifiedAttribute(const std::string& uuid)
{
    const auto attribute = GetAttributeByUUID(uuid);
    SGBaseNode* owner = attribute ? attribute->GetOwnerNode() : nullptr;
    if (owner && attribute->IsUndoable())
        History.RecordInputChange(*owner, *attribute);
}

void SceneGraph::AddNewlyModifiedConn(const std::string& uuid)
{
    if (const auto attribute = GetAttributeByUUID(uuid))
        History.RecordConnectionChange(*attribute);
}

void SceneGraph::CommitNode(const std::string& uuid)
{
    if (SGBaseNode* node = GetSGNode(uuid))
        History.CommitNode(*node);
}

// ---------------------------------------------------------------- slots

void SceneGraph::videoPlaybackStartedSlot()
{
    emit videoPlaybackStarted();
}

void SceneGraph::videoPlaybackStoppedSlot()
{
    emit videoPlaybackStopped();
}

} // namespace TAVO::SG
