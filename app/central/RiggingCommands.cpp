// Binding meshes to a skeleton and undoing it: the automatic-weights job on the scene's skinning
// node, the skin detach, the interim bind-pose adjustment of single joints and the stash that ends
// one adjustment drag. The job's registry walk, node creation and list writes hold the scene mutex;
// the skinning node takes it in slices itself while it gathers and binds, so the render thread keeps
// drawing during the solve.
#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "renderer/core/TAVORenderer.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

namespace TAVO::Central {

namespace {

using SG::SceneGraph;
using SG::SGBaseNode;
using StringList = std::vector<std::string>;

// The selected nodes of the type, in registry order. The caller holds GlobalSceneMutex.
StringList SelectedOfTypeLocked(NodeType type)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    StringList selected;
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(type)))
        if (SGBaseNode* node = graph.GetSGNode(uuid); node && node->GetAttribute("SelectedOut") && node->ValueOf<bool>("SelectedOut"))
            selected.push_back(uuid);
    return selected;
}

// The scene's skinning node, made under the root when the scene has none. The caller holds
// GlobalSceneMutex.
SGBaseNode* DefaultSkinningLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    SGBaseNode* node = graph.GetSGNode(graph.GetDefaultSkinning());
    if (node && node->GetType() == ToInt(NodeType::Skinning))
        return node;
    const std::string created = graph.CreateNode(ToInt(NodeType::Skinning), "DefaultSkinning", false);
    if (created.empty())
        return nullptr;
    graph.ConnectByName(graph.GetRootUUID(), "Self", created, "Parent", false);
    graph.SetDefaultSkinning(created);
    return graph.GetSGNode(created);
}

// The mesh object's interim stash: the adjustments as they stood when the last drag ended.
SceneObj::bindMatrices InterimStash(const SGBaseNode& mesh)
{
    const auto* object = dynamic_cast<const SceneObj::Mesh*>(mesh.GetObjectRef().get());
    return object ? object->GetStashedInterimBindMatTrans() : SceneObj::bindMatrices{};
}

void FlagMeshesChanged()
{
    Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    renderer.FlagBindPoseChanged();
    renderer.FlagPoseChanged();
    renderer.FlagMeshDataChanged();
}

void AutoWeightsWorkerCallback(CentralWorker*, TAVOCentral*)
{
    SGBaseNode* skinning = nullptr;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const StringList joints = SelectedOfTypeLocked(TAVO::NodeType::Joint);
        const StringList meshes = SelectedOfTypeLocked(TAVO::NodeType::Mesh);
        if (joints.empty() || meshes.empty()) {
            Show("orange", "Select atleast one joint and a mesh to attach skeleton", true);
            return;
        }
        skinning = DefaultSkinningLocked();
        if (!skinning)
            return;
        skinning->SetValueOf("Meshes", meshes);
        skinning->SetValueOf("Joints", joints);
    }
    // Evaluated without the lock: the node takes it for its gather and for each mesh's write-back.
    // Commands that could delete the node are refused while the job runs.
    (void)skinning->ValueOf<bool>("ForceUpdate");
}

void AutoWeightsEndCallback(CentralWorker*, TAVOCentral* central)
{
    FlagMeshesChanged();
    std::scoped_lock lock(GlobalSceneMutex);
    StorePointUnlessPlayingLocked();
    central->UpdateTreeViewModel();
}

// The adjustment matrix of one slider move (row vectors, translation in row 3): translation (0),
// rotation (1) or scale (2).
Math::Mat4x4 AdjustmentMatrix(int srt, double x, double y, double z)
{
    Math::Mat4x4 delta;
    switch (srt) {
    case 0:
        delta.m[12] = x;
        delta.m[13] = y;
        delta.m[14] = z;
        break;
    case 1:
        delta = Math::Quaternion::FromEulerDegrees(x, y, z).ToMat4x4();
        break;
    default:
        delta.m[0] = x;
        delta.m[5] = y;
        delta.m[10] = z;
        break;
    }
    return delta;
}

} // namespace

void TAVOCentral::ComputeAutoWeights()
{
    startThreadFunc(AutoWeightsWorkerCallback, AutoWeightsEndCallback, "Auto Rigging ...");
}

void TAVOCentral::DetachSkin()
{
    std::scoped_lock lock(GlobalSceneMutex);
    SceneGraph& graph = *SceneGraph::GetInstance();
    const StringList meshes = SelectedOfTypeLocked(TAVO::NodeType::Mesh);
    if (meshes.empty()) {
        Show("orange", "Select atleast one mesh to detach its skeleton", true);
        return;
    }
    bool alreadyDetached = false;
    for (const std::string& uuid : meshes) {
        SGBaseNode* mesh = graph.GetSGNode(uuid);
        if (!mesh->ValueOf<bool>("IsSkinableOut"))
            alreadyDetached = true;
        mesh->SetValueOf("IsSkinableIn", false);
        (void)mesh->ValueOf<bool>("ForceUpdate");
    }
    if (alreadyDetached)
        Show("orange", "Mesh(es) are already detached", true);
    else
        Show("gray", "Detached mesh from its skeleton", false);
    FlagMeshesChanged();
    StorePointUnlessPlayingLocked();
    UpdateTreeViewModel();
}

void TAVOCentral::SetValsForInterimBindPoseMatrix(int srt, double x, double y, double z)
{
    // No caller sends another kind; one that did would change nothing.
    if (srt < 0 || srt > 2) {
        spdlog::warn("Bind-pose adjustment of kind {} ignored", srt);
        return;
    }
    std::scoped_lock lock(GlobalSceneMutex);
    SceneGraph& graph = *SceneGraph::GetInstance();
    const StringList meshes = SelectedOfTypeLocked(TAVO::NodeType::Mesh);
    const StringList joints = SelectedOfTypeLocked(TAVO::NodeType::Joint);
    const Math::Mat4x4 delta = AdjustmentMatrix(srt, x, y, z);
    bool anyChanged = false;
    for (const std::string& uuid : meshes) {
        SGBaseNode* mesh = graph.GetSGNode(uuid);
        auto interim = mesh->ValueOf<SceneObj::bindMatrices>("InterimBindMatTrans");
        const SceneObj::bindMatrices stash = InterimStash(*mesh);
        bool changed = false;
        for (SceneObj::BindMatrixEntry& entry : interim.entries) {
            if (std::find(joints.begin(), joints.end(), entry.jointUUID) == joints.end())
                continue;
            const auto stashed = std::find_if(stash.entries.begin(), stash.entries.end(),
                                              [&entry](const SceneObj::BindMatrixEntry& s) { return s.jointUUID == entry.jointUUID; });
            if (stashed == stash.entries.end())
                continue;
            entry.matrix = stashed->matrix.Multiply(delta);
            changed = true;
        }
        if (changed) {
            mesh->SetValueOf("InterimBindMatTrans", interim);
            (void)mesh->ValueOf<bool>("ForceUpdate");
            anyChanged = true;
        }
    }
    if (anyChanged) {
        Application::GlobalRenderer().FlagBindPoseChanged();
        return;
    }
    if (meshes.empty())
        Show("orange", "No Mesh selected, select a mesh and a joint first", true);
    else if (joints.empty())
        Show("orange", "Joint not selected, select a mesh skin joint", true);
    else
        Show("orange", "Joint not linked to Mesh, select a mesh skin joint", true);
}

void TAVOCentral::StashValues()
{
    Application::GlobalRenderer().StashValues();
    std::scoped_lock lock(GlobalSceneMutex);
    StorePointUnlessPlayingLocked();
}

} // namespace TAVO::Central
