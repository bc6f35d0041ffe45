// The viewport's interaction modes the tool bar, the keys and the main window switch: creation by
// clicking, the skeleton-per-scene switch, Control held while painting or creating, the IK/FK and
// rotate-FK gizmo modes, and the joint type of the selected joints.
#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::Central {

namespace {

using Application::GlobalRenderer;
using SG::SceneGraph;
using SG::SGBaseNode;

// Deselects every node of the kind (the creation made and picked them). The caller holds
// GlobalSceneMutex.
void DeselectAllLocked(TAVO::NodeType kind)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(kind))) {
        if (SGBaseNode* node = graph.GetSGNode(uuid)) {
            node->SetValueOf("SelectedIn", false);
            (void)node->ValueOf<bool>("SelectedOut");
        }
    }
}

} // namespace

void TAVOCentral::SwitchCreationMode(bool val, bool joints)
{
    Renderer::TAVORenderer& renderer = GlobalRenderer();
    const bool wasOn = joints ? renderer.GetCreateJoints() : renderer.GetCreateTrans();
    {
        // The frame reads what the creation was building, which switching off forgets.
        std::scoped_lock lock(GlobalSceneMutex);
        if (joints)
            renderer.SetCreateJoints(val);
        else
            renderer.SetCreateTrans(val);
        if (!val)
            DeselectAllLocked(joints ? TAVO::NodeType::Joint : TAVO::NodeType::Transform);
    }
    // Every right press switches both modes off: only a mode that was on gives its cursor back.
    if (val)
        pushCursor(QStringLiteral("Cross"));
    else if (wasOn)
        popCursor();
    emit SceneGraph::GetInstance()->UpdateGUISignal(false);
}

void TAVOCentral::SetCreateJoints(bool val)
{
    SwitchCreationMode(val, true);
}

void TAVOCentral::SetCreateTrans(bool val)
{
    SwitchCreationMode(val, false);
}

bool TAVOCentral::getJointCreatingMode()
{
    return GlobalRenderer().GetCreateJoints();
}

bool TAVOCentral::getTransformCreatingMode()
{
    return GlobalRenderer().GetCreateTrans();
}

void TAVOCentral::SetSkelNewScene(bool val)
{
    GlobalRenderer().SetSkelNewScene(val);
    Show("gray", val ? "Creating a new scene per new skeleton" : "Not creating new scene per new skeleton", false);
}

bool TAVOCentral::GetSkelNewScene()
{
    return GlobalRenderer().GetSkelNewScene();
}

void TAVOCentral::setControlInWeightMode(bool val)
{
    const bool wasOn = GlobalRenderer().GetControlInWeightMode();
    if (val)
        pushCursor(QStringLiteral("Pointer"));
    else if (wasOn)
        popCursor();
    GlobalRenderer().SetControlInWeightMode(val);
}

void TAVOCentral::setControlInCreateJoints(bool val)
{
    GlobalRenderer().SetControlInCreateJoints(val);
}

void TAVOCentral::SetJointAnatomicalType(int anatomicalType)
{
    if (IsBusyRefusing())
        return;
    const bool known = anatomicalType == 0 || anatomicalType == 1;
    const auto type = anatomicalType == 0 ? Skeleton::AnatomicalType::BallAndSocket : Skeleton::AnatomicalType::SixDOF;
    std::scoped_lock lock(GlobalSceneMutex);
    SceneGraph& graph = *SceneGraph::GetInstance();
    bool changed = false;
    if (known) {
        for (const auto& [uuid, node] : graph.GetSGNodeMap()) {
            if (node->GetType() == ToInt(TAVO::NodeType::Joint) && node->ValueOf<bool>("SelectedOut")) {
                node->SetValueOf("AnatomicalType", type);
                changed = true;
            }
        }
    }
    if (!changed)
        Show("orange", "Select joint(s) to change its type", true);
    else
        Show("gray", anatomicalType == 0 ? "Joint(s) set to 3 Degrees of Freedom" : "Joint(s) set to 6 Degrees of Freedom",
             false);
    GlobalRenderer().FlagRefPosChanged();
    GlobalRenderer().FlagStructureChanged();
    StorePointUnlessPlayingLocked();
    emit graph.UpdateGUISignal(true);
}

void TAVOCentral::setIKFKGizmoMode(bool val)
{
    GlobalRenderer().SetIKFKGizmoMode(val);
}

void TAVOCentral::setRotateFKMode(bool val)
{
    GlobalRenderer().SetRotateFKMode(val);
}

bool TAVOCentral::getRotateFKMode()
{
    return GlobalRenderer().GetRotateFKMode();
}

void TAVOCentral::rotateFKModeNext()
{
    GlobalRenderer().CycleFKRotationAxis();
}

} // namespace TAVO::Central
