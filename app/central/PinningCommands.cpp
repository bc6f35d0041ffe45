// Participation (how many parent joints an effector on a joint moves) and pinning (how far below a
// dragged joint its descendants hold still, and what they hold): steps, typed values, the levels the
// skeleton's shape gives, and the pinning mode.
//
// The levels are stored as unsigned int, the type scene files carry, and read as int: a level below
// 0 (stored in two's complement) recruits nothing, like 0.
#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/values/ik/IKEnums.h"
#include "scenegraph/core/HierarchyQueries.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace TAVO::Central {

namespace {

using Application::GlobalRenderer;
using SG::SceneGraph;
using SG::SGBaseNode;
using JointPtr = std::shared_ptr<Skeleton::Joint>;

constexpr const char* Participation = "RecruitmentLevel";
constexpr const char* Pinning = "PinningRecruitmentLevel";

int Level(const SGBaseNode& joint, const char* name)
{
    return static_cast<int>(joint.ValueOf<unsigned>(name));
}

void SetLevel(SGBaseNode& joint, const char* name, int level)
{
    joint.SetValueOf(name, static_cast<unsigned>(level));
}

bool IsOfType(SGBaseNode* node, TAVO::NodeType type)
{
    return node && node->GetType() == ToInt(type);
}

JointPtr JointObject(const SGBaseNode& node)
{
    return std::dynamic_pointer_cast<Skeleton::Joint>(node.GetObject());
}

// The selected joints and the joints of the selected effectors, in node-map order; a joint reached
// twice is listed twice. The caller holds GlobalSceneMutex.
std::vector<SGBaseNode*> TargetJointsLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::vector<SGBaseNode*> targets;
    for (const auto& [uuid, node] : graph.GetSGNodeMap()) {
        if (IsOfType(node, TAVO::NodeType::Joint) && node->ValueOf<bool>("SelectedOut"))
            targets.push_back(node);
        else if (IsOfType(node, TAVO::NodeType::IKEffector) && node->ValueOf<bool>("SelectedOut"))
            if (SGBaseNode* joint = graph.GetSGNode(node->ValueOf<std::string>("Joint")))
                targets.push_back(joint);
    }
    return targets;
}

// The joint named by uuid when it is selected, or the joint of the selected effector named by uuid;
// null otherwise (the typed-value commands of the joint page).
SGBaseNode* SelectedJointOrEffectorJointLocked(const QString& uuid)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    SGBaseNode* node = graph.GetSGNode(uuid.toStdString());
    if (!node || !node->ValueOf<bool>("SelectedOut"))
        return nullptr;
    if (IsOfType(node, TAVO::NodeType::Joint))
        return node;
    if (IsOfType(node, TAVO::NodeType::IKEffector))
        return graph.GetSGNode(node->ValueOf<std::string>("Joint"));
    return nullptr;
}

// Runs edit on every target that wraps an object-model joint; true when there was one. The caller
// holds GlobalSceneMutex.
template <class Edit>
bool ForJointTargetsLocked(Edit&& edit)
{
    bool handled = false;
    for (SGBaseNode* joint : TargetJointsLocked()) {
        if (const JointPtr object = JointObject(*joint)) {
            handled = true;
            edit(*joint, object);
        }
    }
    return handled;
}

// Whether the object-model joint has at least count joint ancestors (true for count <= 0).
bool HasJointAncestors(const JointPtr& joint, int count)
{
    std::shared_ptr<Base::BaseNode> node = joint;
    for (int i = 0; i < count; ++i) {
        node = node->GetParent();
        if (!std::dynamic_pointer_cast<Skeleton::Joint>(node))
            return false;
    }
    return true;
}

std::vector<JointPtr> ChildJoints(const Skeleton::Joint& joint)
{
    std::vector<JointPtr> children;
    for (const auto& child : joint.GetChildren())
        if (auto childJoint = std::dynamic_pointer_cast<Skeleton::Joint>(child))
            children.push_back(std::move(childJoint));
    return children;
}

// Appends the UUID of every joint exactly target levels below the node (scene-graph children);
// nothing for a target of 0 or less.
void CollectJointsAtDepth(const std::string& uuid, int depth, int target, std::vector<std::string>& list)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    // Deeper than the graph has nodes only through a "Parent" loop.
    if (target <= 0 || !graph.GetSGNode(uuid) || static_cast<std::size_t>(depth) > graph.GetSGNodeMap().size())
        return;
    if (depth == target) {
        list.push_back(uuid);
        return; // nothing deeper can match
    }
    for (const std::string& child : graph.GetChildren(uuid))
        if (IsOfType(graph.GetSGNode(child), TAVO::NodeType::Joint))
            CollectJointsAtDepth(child, depth + 1, target, list);
}

// For every branch below the joint, the depth at which it reaches limit or ends (object model).
void CollectBranchDepthsUpTo(const JointPtr& joint, int depth, std::vector<int>& list, int limit)
{
    if (depth >= limit) {
        list.push_back(depth);
        return;
    }
    const std::vector<JointPtr> children = ChildJoints(*joint);
    if (depth > 0 && children.empty()) {
        list.push_back(depth);
        return;
    }
    for (const JointPtr& child : children)
        CollectBranchDepthsUpTo(child, depth + 1, list, limit);
}

// The depths of the leaves (leaf mode) or of the first joints with three or more child joints on
// each branch (split mode) below the joint; the joint itself is never one.
void CollectLeafOrSplitDepths(const JointPtr& joint, int depth, std::vector<int>& list, bool splitMode)
{
    const std::vector<JointPtr> children = ChildJoints(*joint);
    if (depth > 0) {
        if (!splitMode && children.empty()) {
            list.push_back(depth);
            return;
        }
        if (splitMode && children.size() >= 3) {
            list.push_back(depth);
            return;
        }
    }
    for (const JointPtr& child : children)
        CollectLeafOrSplitDepths(child, depth + 1, list, splitMode);
}

// One step down of the level on every target (a level of 0 stays, a negative one keeps falling);
// true when there was a target. The caller holds GlobalSceneMutex.
bool StepDownLocked(const char* attribute)
{
    const std::vector<SGBaseNode*> targets = TargetJointsLocked();
    for (SGBaseNode* joint : targets)
        if (const int level = Level(*joint, attribute); level != 0)
            SetLevel(*joint, attribute, level - 1);
    return !targets.empty();
}

// The closing steps of the participation and pinning commands. The caller holds GlobalSceneMutex.
void FinishParticipationLocked(bool updateOnly, bool curves)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    GlobalRenderer().FlagEffectorsChanged();
    emit graph.UpdateGUISignal(updateOnly);
    if (curves)
        emit graph.UpdateACsSignal(false);
    StorePointUnlessPlayingLocked();
}

void FinishPinningLocked(bool updateOnly)
{
    GlobalRenderer().FlagPinsChanged();
    GlobalRenderer().FlagEffectorsChanged();
    emit SceneGraph::GetInstance()->UpdateGUISignal(updateOnly);
    StorePointUnlessPlayingLocked();
}

void ShowParticipation(bool handled, const char* done)
{
    if (handled)
        Show("gray", done, false);
    else
        Show("orange", "Select a joint or effector to update its participation", true);
}

void ShowPinning(bool handled, const char* done)
{
    if (handled)
        Show("gray", done, false);
    else
        Show("orange", "Select a joint or effector to update its pinning", true);
}

} // namespace

void TAVOCentral::IncreaseRecuitment()
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    const bool handled = ForJointTargetsLocked([](SGBaseNode& joint, const JointPtr& object) {
        const int level = Level(joint, Participation) + 1;
        if (HasJointAncestors(object, level))
            SetLevel(joint, Participation, level);
    });
    ShowParticipation(handled, "Increased participation");
    FinishParticipationLocked(false, true);
}

void TAVOCentral::DecreaseRecuitment()
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    ShowParticipation(StepDownLocked(Participation), "Decreased participation");
    FinishParticipationLocked(false, true);
}

void TAVOCentral::IncreasePinnedRecuitment()
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    const std::vector<SGBaseNode*> targets = TargetJointsLocked();
    for (SGBaseNode* joint : targets) {
        const int level = Level(*joint, Pinning) + 1;
        std::vector<std::string> below;
        CollectJointsAtDepth(joint->GetUUID(), 0, level, below);
        if (!below.empty())
            SetLevel(*joint, Pinning, level);
    }
    ShowPinning(!targets.empty(), "Increased pinning");
    FinishPinningLocked(false);
}

void TAVOCentral::DecreasePinnedRecuitment()
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    ShowPinning(StepDownLocked(Pinning), "Decreased pinning");
    FinishPinningLocked(false);
}

void TAVOCentral::RecToVal(int val, QString UUID)
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    if (SGBaseNode* joint = SelectedJointOrEffectorJointLocked(UUID)) {
        if (const JointPtr object = JointObject(*joint); object && HasJointAncestors(object, val))
            SetLevel(*joint, Participation, val);
        (void)joint->ValueOf<bool>("ForceUpdate");
    }
    FinishParticipationLocked(true, false);
}

void TAVOCentral::PinToVal(int val, QString UUID)
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    if (SGBaseNode* joint = SelectedJointOrEffectorJointLocked(UUID)) {
        if (const JointPtr object = JointObject(*joint)) {
            std::vector<int> depths;
            CollectBranchDepthsUpTo(object, 0, depths, val);
            if (!depths.empty())
                SetLevel(*joint, Pinning, std::max(0, *std::max_element(depths.begin(), depths.end())));
        }
    }
    FinishPinningLocked(true);
}

void TAVOCentral::setPinningMode(QString in, QString inUUID)
{
    if (IsBusyRefusing())
        return;
    struct Mode {
        const char* text;
        IKSolver::EffectorType mode;
        const char* logLine;
        const char* shown;
    };
    static constexpr Mode Modes[] = {
        {"Rot", IKSolver::EffectorType::Orientation, "Pinning Mode Set to Orientation", "Rotate"},
        {"Trans", IKSolver::EffectorType::Translation, "Pinning Mode Set to Translation", "Translate"},
        {"Both", IKSolver::EffectorType::Both, "Pinning Mode Set to Both", "Both"},
        {"None", IKSolver::EffectorType::None, "Pinning Mode Set to None", "None"}};
    const Mode* mode = nullptr;
    for (const Mode& candidate : Modes)
        if (in == QLatin1String(candidate.text))
            mode = &candidate;

    std::scoped_lock lock(GlobalSceneMutex);
    SceneGraph& graph = *SceneGraph::GetInstance();
    const bool all = inUUID == QLatin1String("*");
    std::vector<std::string> targets;
    if (all) {
        for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Joint)))
            if (const SGBaseNode* joint = graph.GetSGNode(uuid); joint && joint->ValueOf<bool>("SelectedOut"))
                targets.push_back(uuid);
        for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::IKEffector)))
            if (const SGBaseNode* effector = graph.GetSGNode(uuid); effector && effector->ValueOf<bool>("SelectedOut"))
                targets.push_back(effector->ValueOf<std::string>("Joint"));
    } else {
        targets.push_back(inUUID.toStdString());
    }
    bool found = false;
    for (const std::string& uuid : targets) {
        SGBaseNode* joint = graph.GetSGNode(uuid);
        if (!joint || !joint->HasAttribute("PinningMode"))
            continue;
        found = true;
        if (mode) {
            joint->SetValueOf("PinningMode", mode->mode);
            spdlog::info("{0}", mode->logLine);
        }
        (void)joint->ValueOf<bool>("ForceUpdate");
    }
    if (!found)
        Show("orange", "Select a Joint to set its pinning mode", true);
    else if (mode)
        Show("gray", std::string("Canged pinning mode to : ") + mode->shown, false);
    GlobalRenderer().RequestIKRun();
    emit graph.UpdateGUISignal(!all);
    StorePointUnlessPlayingLocked();
}

void TAVOCentral::RecUpto(bool rootOrY)
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    const std::vector<SGBaseNode*> targets = TargetJointsLocked();
    for (SGBaseNode* joint : targets) {
        // The walk counts the step onto the node where it stops: the split parent stays out of the
        // chain, and in root mode the root joint does too.
        const int steps = SG::CountStepsToRootOrSplit(joint->GetUUID(), rootOrY);
        SetLevel(*joint, Participation, steps - (rootOrY ? 1 : 2));
    }
    GlobalRenderer().FlagEffectorsChanged();
    ShowParticipation(!targets.empty(),
                      rootOrY ? "Participated up to split parent node" : "Participated up to root node");
    emit SceneGraph::GetInstance()->UpdateGUISignal(false);
    StorePointUnlessPlayingLocked();
}

void TAVOCentral::PinUpto(bool leafOrY)
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    const bool handled = ForJointTargetsLocked([&](SGBaseNode& joint, const JointPtr& object) {
        std::vector<int> depths;
        CollectLeafOrSplitDepths(object, 0, depths, leafOrY);
        if (depths.empty())
            return;
        const int level = leafOrY ? std::min(1000, *std::min_element(depths.begin(), depths.end()))
                                  : std::max(0, *std::max_element(depths.begin(), depths.end()));
        SetLevel(joint, Pinning, level);
    });
    ShowPinning(handled, leafOrY ? "Pinned down to next split" : "Pinned down to leaf node");
    FinishPinningLocked(false);
}

} // namespace TAVO::Central
