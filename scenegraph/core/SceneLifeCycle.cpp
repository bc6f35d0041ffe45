// SceneGraph: the root node, emptying the scene, and the default scene.
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "scenegraph/core/SGBaseNode.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

namespace {
constexpr int NodeTypeNode = 1;
}

void SceneGraph::CreateRootNode()
{
    std::lock_guard lock(GlobalSceneMutex);
    Nodes.Clear();
    Attributes.clear();
    ObjectNodes.clear();
    Root = GetSGNode(CreateNode(NodeTypeNode, "SGRoot", false));
    IsLoadingFile = false;
    SendGUIData = true;
}

void SceneGraph::ClearScene()
{
    std::lock_guard lock(GlobalSceneMutex);
    const NodeMap nodes = Nodes.TakeAll();
    for (const auto& [uuid, node] : nodes)
        delete node;
    Attributes.clear();
    ObjectNodes.clear();
    EmptyTrackingState();
    ImportedObjects.clear();
    Root = nullptr;
    spdlog::info("CleanedUp SG");
}

void SceneGraph::CreateDefaultScene()
{
    std::lock_guard lock(GlobalSceneMutex);
    // The default nodes (scene, settings, camera, light, solvers, timeline, ...) are created here, each
    // below the root, as their node classes join the factory.
    InitStorePoints();
    emit SGReInitialized();
}

} // namespace TAVO::SG
