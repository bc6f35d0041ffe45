// Permanent IK effectors on the selected joints, and the edits of the selected effectors: their
// type, priority, enabled and sticky switches, and the kind of the temporary effectors of drags.
#include "app/central/CommandHooks.h"
#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/values/ik/IKEnums.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace TAVO::Central {

namespace {

using Application::GlobalRenderer;
using IKSolver::EffectorType;
using SG::SceneGraph;
using SG::SGBaseNode;

// Process-wide: new effectors are Effector0, Effector1, ... also across new and loaded scenes.
unsigned EffectorCounter = 0;

constexpr int MinPriority = 1;
constexpr int MaxPriority = 99;

// The first node above the joint that is not a joint (a scene, a skeleton, a transform), or null.
// A "Parent" loop ends after as many steps as the graph has nodes.
SGBaseNode* FirstNonJointAbove(SceneGraph& graph, const SGBaseNode& joint)
{
    SGBaseNode* above = graph.GetSGNode(joint.ValueOf<std::string>("Parent"));
    for (std::size_t steps = 0; above && steps < graph.GetSGNodeMap().size(); ++steps) {
        if (above->GetType() != ToInt(TAVO::NodeType::Joint))
            return above;
        above = graph.GetSGNode(above->ValueOf<std::string>("Parent"));
    }
    return nullptr;
}

// Applies edit to every effector whose selection flag (selectedName) reads true. The caller holds
// GlobalSceneMutex. Returns how many were visited.
template <class Edit>
int ForSelectedEffectorsLocked(const char* selectedName, Edit&& edit)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    int visited = 0;
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::IKEffector))) {
        SGBaseNode* effector = graph.GetSGNode(uuid);
        if (effector && effector->ValueOf<bool>(selectedName)) {
            edit(*effector);
            ++visited;
        }
    }
    return visited;
}

// One priority step (+1 or -1) of every effector whose SelectedIn is set, within 1..99, and its
// message. The caller holds GlobalSceneMutex.
void StepPriorityLocked(int step)
{
    const bool up = step > 0;
    int stepped = 0;
    const int selected = ForSelectedEffectorsLocked("SelectedIn", [&](SGBaseNode& effector) {
        const int priority = effector.ValueOf<int>("Priority");
        if (up ? priority >= MaxPriority : priority <= MinPriority)
            return;
        effector.SetValueOf("Priority", priority + step); // a temporary effector's 0 steps up to 1
        ++stepped;
    });
    if (stepped > 0)
        Show("gray", up ? "Increased effector priority" : "Decreased effector priority", true);
    else if (selected > 0)
        Show("orange", up ? "Cannot increased effector priority any more" : "Cannot decrease effector priority any more",
             true);
    else
        Show("orange", up ? "Select an effector to increase its priority" : "Select an effector to decrease its priority",
             true);
}

} // namespace

bool TAVOCentral::CreateEffectorForJoint(const std::string& jointUUID, std::string& effectorUUID)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    SGBaseNode* joint = graph.GetSGNode(jointUUID);
    if (!joint || !joint->ValueOf<bool>("SelectedOut"))
        return false;
    const std::string name = "Effector" + std::to_string(EffectorCounter);
    const std::string uuid = graph.CreateNode(ToInt(TAVO::NodeType::IKEffector), name, false);
    SGBaseNode* effector = graph.GetSGNode(uuid);
    if (!effector)
        return false;
    spdlog::info("{0}", name);
    graph.ConnectByName(jointUUID, "Self", uuid, "Joint", false);
    joint->SetValueOf<std::string>("Effector", uuid);

    // The effector hangs from the top transform (its world matrix travels in the file as before) or,
    // for a skeleton built by clicking, from the scene or skeleton above the joints, so that the
    // renderables' walk and the tree reach it.
    const std::string top = graph.GetTopTransform(jointUUID);
    if (!top.empty()) {
        graph.ConnectByName(top, "Self", uuid, "Parent", false);
        graph.ConnectByName(top, "WorldTransform", uuid, "ParentWorldTransform", false);
    } else if (SGBaseNode* holder = FirstNonJointAbove(graph, *joint)) {
        graph.ConnectByName(holder->GetUUID(), "Self", uuid, "Parent", false);
    }
    effectorUUID = uuid;
    effector->SetValueOf("EffectorType", EffectorType::Both);

    // Goals are world values, as the solvers and the gizmos read them: the joint's world pose.
    const Math::Mat4x4 world = joint->ValueOf<Math::Mat4x4>("WorldTransform");
    const Math::Vec3 position = world.GetTranslation();
    effector->SetValueOf("TransGoalX", position.x);
    effector->SetValueOf("TransGoalY", position.y);
    effector->SetValueOf("TransGoalZ", position.z);
    // The turn alone: the matrix also carries the scale of an imported file's top transform.
    effector->SetValueOf("RotGoal", world.RotationWithoutScale());
    spdlog::info("Init Trans Goal for IKEffector: {0} {1} {2}", position.x, position.y, position.z);

    effector->SetValueOf("Priority", MinPriority);
    effector->SetValueOf("NonSticky", false);
    effector->SetValueOf("SelectedIn", false);
    (void)effector->ValueOf<bool>("ForceUpdate");
    graph.ConnectByName(graph.GetDefaultIKHandler(), "Self", uuid, "IKHandler", false);
    graph.AddNewNodeToStorePoint(uuid);
    ++EffectorCounter;

    joint->SetValueOf("SelectedIn", false);
    (void)joint->ValueOf<bool>("ForceUpdate");
    return true;
}

void TAVOCentral::CreateEffector()
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::vector<std::string> made;
    for (const std::string& joint : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Joint))) {
        std::string effector;
        if (CreateEffectorForJoint(joint, effector))
            made.push_back(effector);
    }
    UpdateTreeViewModel();
    if (!made.empty()) {
        if (AutoKey)
            CommandHooks::CreateKeyForLocked(made);
        Show("gray", "Created effector(s)", false);
    } else {
        Show("orange", "Select a joint to create an effector", true);
    }
    StorePointUnlessPlayingLocked();
    GlobalRenderer().ClearSelection();
    GlobalRenderer().FlagStructureChanged();
    GlobalRenderer().FlagEffectorsChanged();
    emit graph.UpdateGUISignal(false);
}

void TAVOCentral::setIKEffectorType(QString in)
{
    if (IsBusyRefusing())
        return;
    const std::string text = in.toStdString();
    EffectorType type = EffectorType::None;
    const char* logLine = nullptr;
    if (text == "Rotate")
        type = EffectorType::Orientation, logLine = "Effector Set to Orientation";
    else if (text == "Translate")
        type = EffectorType::Translation, logLine = "Effector Set to Translation";
    else if (text == "Both")
        type = EffectorType::Both, logLine = "Effector Set to Both";

    std::scoped_lock lock(GlobalSceneMutex);
    int changed = 0;
    if (logLine)
        changed = ForSelectedEffectorsLocked("SelectedOut", [&](SGBaseNode& effector) {
            effector.SetValueOf("EffectorType", type);
            spdlog::info("{0}", logLine);
        });
    if (changed > 0)
        Show("gray", "Effector(s) type changed to :  " + text, false);
    else
        Show("orange", "Select an effector to change its type", true);
    GlobalRenderer().RequestIKRun();
    emit SceneGraph::GetInstance()->UpdateGUISignal(false);
    StorePointUnlessPlayingLocked();
}

void TAVOCentral::setPriority(int val)
{
    if (IsBusyRefusing())
        return;
    const int priority = val <= 0 ? MinPriority : val;
    std::scoped_lock lock(GlobalSceneMutex);
    int set = 0;
    if (priority <= MaxPriority)
        set = ForSelectedEffectorsLocked("SelectedOut",
                                         [&](SGBaseNode& effector) { effector.SetValueOf("Priority", priority); });
    if (set > 0)
        Show("orange", "Priority Set to " + std::to_string(priority), true);
    else
        Show("orange", "Select an effector to set its priority", true);
    GlobalRenderer().RequestIKRun();
    emit SceneGraph::GetInstance()->UpdateGUISignal(false);
}

void TAVOCentral::increasePriority()
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    StepPriorityLocked(+1);
    GlobalRenderer().RequestIKRun();
    emit SceneGraph::GetInstance()->UpdateGUISignal(false);
}

void TAVOCentral::decreasePriority()
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    StepPriorityLocked(-1);
    emit SceneGraph::GetInstance()->UpdateGUISignal(false);
}

bool TAVOCentral::toggleIKEffectorEnabled()
{
    if (IsBusyRefusing())
        return false;
    std::scoped_lock lock(GlobalSceneMutex);
    const int toggled = ForSelectedEffectorsLocked("SelectedOut", [](SGBaseNode& effector) {
        effector.SetValueOf("Enabled", !effector.ValueOf<bool>("Enabled"));
    });
    if (toggled > 0)
        Show("gray", "Enabled toggeled for selected Effector(s)", false);
    else
        Show("orange", "Select an effector to enable / disable it", true);
    GlobalRenderer().RequestIKRun();
    emit SceneGraph::GetInstance()->UpdateGUISignal(false);
    StorePointUnlessPlayingLocked();
    return toggled > 0;
}

void TAVOCentral::toggleIKEffectorNonSticky()
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    const int toggled = ForSelectedEffectorsLocked("SelectedOut", [](SGBaseNode& effector) {
        const bool nonSticky = !effector.ValueOf<bool>("NonSticky");
        effector.SetValueOf("NonSticky", nonSticky);
        spdlog::info("SETTING STICKY VALUE AS: {0}", nonSticky);
    });
    if (toggled > 0)
        Show("gray", "Toggeled Effector(s) stickyness", false);
    else
        Show("orange", "Select an effector to toggle its stickyness", true);
    GlobalRenderer().RequestIKRun();
    emit SceneGraph::GetInstance()->UpdateGUISignal(false);
    StorePointUnlessPlayingLocked();
}

void TAVOCentral::setBothTempEffectors(bool val)
{
    GlobalRenderer().SetBothTempEffectors(val);
    Show("gray", val ? "IK : Gizmos lock Rotation or Translation" : "IK : Gizmos do not lock Rotation or Translation",
         false);
}

} // namespace TAVO::Central
