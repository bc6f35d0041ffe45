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
    ClearRegistries();
    Root = GetSGNode(CreateNode(NodeTypeNode, "SGRoot", false));
    IsLoadingFile = false;
    SendGUIData = true;
}

void SceneGraph::ClearScene()
{
    std::lock_guard lock(GlobalSceneMutex);
    NodeMap nodes;
    {
        std::lock_guard registry(GlobalSceneGraphMutex);
        nodes = Nodes.TakeAll();
        ObjectNodes.clear();
    }
    for (const auto& [uuid, node] : nodes)
        delete node;
    ClearRegistries();
    {
        std::lock_guard tracking(TrackingMutex);
        _NewlyModifiedNodes.clear();
        _NewlyModifiedAttribs.clear();
        _NewlyModifiedConns.clear();
        _NewlyAddedNodes.clear();
    }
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
