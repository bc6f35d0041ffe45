// SceneGraph: the root node, emptying the scene, the default scene and the new-scene reset.
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

// Expects an emptied graph, as ClearScene leaves it: Root is simply overwritten, and the node it
// named before is not deleted here.
void SceneGraph::CreateRootNode()
{
    ClearRegistries();
    Root = GetSGNode(CreateNode(ToInt(NodeType::Node), "SGRoot", false));
    IsLoadingFile = false;
    SendGUIData = true;
}

// Frees each registered node and leaves the graph without a root, so CreateRootNode has to follow
// before anything is built on it.
void SceneGraph::ClearScene()
{
    History.Reset(); // before the nodes it may hold go
    NodeMap nodes;
    {
        // The lock covers only the emptying of the registry. The nodes are deleted after it is
        // released, so their destructors run without it.
        std::lock_guard registry(GlobalSceneGraphMutex);
        AdvanceConnectionGeneration();
        nodes = Nodes.TakeAll();
        ObjectNodes.clear();
    }
    for (const auto& [uuid, node] : nodes)
        delete node;
    ClearRegistries();
    ImportedObjects.clear();
    Root = nullptr;
    spdlog::info("CleanedUp SG");
}

// Stores the UUID in the given string and returns the node, or logs and returns null when no node
// is registered under that UUID. One missing class thus costs its own default node and not the
// rest of the scene.
SGBaseNode* SceneGraph::CreateDefaultNode(int nodeType, const char* name, std::string& stored, bool undoable)
{
    stored = CreateNode(nodeType, name, false);
    SGBaseNode* node = GetSGNode(stored);
    if (!node) {
        spdlog::critical("Default scene: no node class for {} ({}), \"{}\" is missing", GetNodeTypeName(nodeType),
                         nodeType, name);
        return nullptr;
    }
    node->SetIsUndoable(undoable);
    return node;
}

void SceneGraph::CreateDefaultScene()
{
    const std::string root = GetRootUUID();
    // A default that could not be made has no registered node and is left unconnected.
    auto below = [&](const std::string& uuid) {
        if (GetSGNode(uuid))
            ConnectByName(root, "Self", uuid, "Parent", false);
    };
    auto create = [&](NodeType type, const char* name, std::string& stored, bool undoable) {
        SGBaseNode* node = CreateDefaultNode(ToInt(type), name, stored, undoable);
        below(stored);
        return node;
    };

    create(NodeType::Scene, "DefaultScene", DefaultScene, true);
    CurrentScene = DefaultScene;
    // Has to exist before InitStorePoints below, which writes the two undo anchors onto this node.
    create(NodeType::AllSettingsNode, "DefaultAllSettingsNode", DefaultAllSettingsNode, false);
    create(NodeType::Camera, "DefaultCamera", DefaultCamera, false);

    // The light is placed before it joins the root.
    if (SGBaseNode* light = CreateDefaultNode(ToInt(NodeType::Light), "DefaultLight", DefaultLight, true)) {
        const std::pair<const char*, double> translation[] = {{"TransX", 1.0}, {"TransY", 5.0}, {"TransZ", 5.0}};
        for (const auto& [axis, value] : translation) {
            if (auto* attribute = light->GetAttributeAs<double>(axis))
                attribute->SetValue(value);
        }
        below(DefaultLight);
    }

    // Comes after the camera because its CamEye input is fed from the camera's EyeOut.
    if (create(NodeType::IKHandler, "DefaultIKHandler", DefaultIKHandler, true))
        ConnectByName(DefaultCamera, "EyeOut", DefaultIKHandler, "CamEye", false);
    create(NodeType::Mirroring, "DefaultMirroring", DefaultMirroring, true);
    create(NodeType::Skinning, "DefaultSkinning", DefaultSkinning, true);
    create(NodeType::Retargeter, "DefaultRetargeter", DefaultRetargeter, true);
    create(NodeType::SketchSpline, "DefaultSpline", DefaultSpline, true);
    create(NodeType::SketchSolver, "DefaultSketchSolver", DefaultSketchSolver, false);
    if (SGBaseNode* store = create(NodeType::CamStore, "DefaultCamStore", DefaultCamStore, true)) {
        if (auto* camera = store->GetAttributeAs<std::string>("CameraUUID"))
            camera->SetValue(DefaultCamera);
    }
    create(NodeType::TimeLine, "DefaultTimeline", DefaultTimeline, false);
    if (SGBaseNode* cube = create(NodeType::Transform, "DefaultOrientCube", DefaultOrientCube, false)) {
        for (const char* flag : {"Visible", "SelectedIn"}) {
            if (auto* attribute = cube->GetAttributeAs<bool>(flag))
                attribute->SetValue(false);
        }
    }

    // Runs when the defaults stand, since it takes their present values and connections as the
    // baseline that undo goes back to.
    InitStorePoints();
    emit SGReInitialized();
}

void SceneGraph::NewScene()
{
    // Without an existing graph nothing happens, and none is created.
    SceneGraph* graph = GetExistingInstance();
    if (!graph)
        return;
    {
        // Held from the clearing to the store point, so a thread that takes this mutex finds the
        // old scene or the finished new one, not the gap between.
        std::lock_guard lock(GlobalSceneMutex);
        graph->ClearScene();
        graph->CreateRootNode();
        graph->CreateDefaultScene();
        // Whatever building the scene recorded becomes one store point (none when nothing was).
        graph->CreateStorePoint();
        spdlog::info("Re-Initialized SceneGraph");
    }
    // Emitted after the mutex is released, so a slot that runs at once can lock it.
    emit graph->UpdateGUISignal(false);
}

} // namespace TAVO::SG
