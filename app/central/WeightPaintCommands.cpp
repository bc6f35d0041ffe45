// Weight painting by hand: entering and leaving the mode, and the brush settings the rigging panel
// sends. The settings are plain renderer members: neither undone nor saved.
#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::Central {

using Application::GlobalRenderer;
using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

// Whether a mesh is selected; every selected joint after the first (registry order) is deselected,
// so the first is the one painted. The caller holds GlobalSceneMutex.
bool KeepFirstJointFindMeshLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    bool meshSelected = false;
    for (const std::string& id : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Mesh)))
        if (SGBaseNode* mesh = graph.GetSGNode(id); mesh && mesh->ValueOf<bool>("SelectedOut")) {
            meshSelected = true;
            break;
        }
    bool first = true;
    for (const std::string& id : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Joint))) {
        SGBaseNode* joint = graph.GetSGNode(id);
        if (!joint || !joint->ValueOf<bool>("SelectedOut"))
            continue;
        if (first) {
            first = false;
            continue;
        }
        joint->SetValueOf("SelectedIn", false);
        (void)joint->ValueOf<bool>("SelectedOut");
    }
    return meshSelected;
}

} // namespace

bool TAVOCentral::setWeightPaintMode(bool val)
{
    Renderer::TAVORenderer& renderer = GlobalRenderer();
    SceneGraph& graph = *SceneGraph::GetInstance();
    if (!renderer.IsComputeShaderLinked()) {
        Show("orange", "Weight paint mode is not available on your hardware.", true);
        return false;
    }
    if (!val) {
        // Every new scene switches the mode off: only a mode that was on gives its cursor back.
        if (renderer.GetWeightPaintMode())
            popCursor();
        {
            std::scoped_lock lock(GlobalSceneMutex);
            renderer.SetWeightPaintMode(false);
        }
        emit graph.UpdateGUISignal(false);
        return true;
    }
    bool meshSelected = false;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        meshSelected = KeepFirstJointFindMeshLocked();
    }
    emit graph.UpdateGUISignal(false);
    if (!meshSelected) {
        Show("orange", "Select atleast one mesh to enter weight paint mode.", true);
        return false;
    }
    pushCursor(QStringLiteral("Cross"));
    Show("gray", "Entering weight paint mode", false);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer.SetWeightPaintMode(true);
    }
    emit graph.UpdateGUISignal(false);
    return true;
}

bool TAVOCentral::getWeightPaintMode()
{
    return GlobalRenderer().GetWeightPaintMode();
}

void TAVOCentral::SetPixelRadius(float val)
{
    GlobalRenderer().SetPixelRadius(val);
}

void TAVOCentral::SetWeightPaintAutoNormalize(bool val)
{
    GlobalRenderer().SetWeightPaintAutoNormalize(val);
}

void TAVOCentral::SetWeightPaintThroughAll(bool val)
{
    GlobalRenderer().SetWeightPaintThroughAll(val);
}

void TAVOCentral::SetWeightPaintStrength(float val)
{
    GlobalRenderer().SetWeightPaintStrength(val);
}

float TAVOCentral::GetWeightPaintStrength()
{
    return GlobalRenderer().GetWeightPaintStrength();
}

void TAVOCentral::SetWeightPaintMaxWeight(float val)
{
    GlobalRenderer().SetWeightPaintMaxWeight(val);
}

float TAVOCentral::GetWeightPaintMaxWeight()
{
    return GlobalRenderer().GetWeightPaintMaxWeight();
}

void TAVOCentral::SetUseXMirror(bool val)
{
    GlobalRenderer().SetUseXMirror(val);
    emit SceneGraph::GetInstance()->UpdateGUISignal(false);
}

bool TAVOCentral::GetUseXMirror()
{
    return GlobalRenderer().GetUseXMirror();
}

} // namespace TAVO::Central
