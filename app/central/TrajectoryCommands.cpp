// The trajectory commands of the controller: show, hide and configure joint trajectories, and the task
// that fills one trajectory from its skeleton's ghost frames. Show and hide hold GlobalSceneMutex for
// their work; the settings and the type change write single attributes.
#include "app/central/TrajectoryCommands.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/log/TAVOLogger.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/tasks/TaskPool.h"
#include "core/values/ik/IKEnums.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGSkel.h"
#include "scenegraph/nodes/SGTrajectory.h"

#include <spdlog/spdlog.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace TAVO::Central {

using SG::SGBaseNode;

namespace {

SG::SceneGraph& Graph()
{
    return *SG::SceneGraph::GetInstance();
}

// Accepts null and answers false, so a lookup result can be passed in directly. The cast is there
// because GetType is called on a non-const node.
bool IsOfType(const SGBaseNode* node, TAVO::NodeType type)
{
    return node && const_cast<SGBaseNode*>(node)->GetType() == ToInt(type);
}

// The attribute is tested before it is read, so nodes without "SelectedOut" count as not selected,
// as does null.
bool IsSelected(SGBaseNode* node)
{
    return node && node->HasAttribute("SelectedOut") && node->ValueOf<bool>("SelectedOut");
}

// The selected joints, in the scene graph's order of UUIDs.
std::vector<std::string> SelectedJointsLocked()
{
    std::vector<std::string> joints;
    for (const std::string& uuid : Graph().GetUUIDsOfType(ToInt(TAVO::NodeType::Joint)))
        if (IsSelected(Graph().GetSGNode(uuid)))
            joints.push_back(uuid);
    return joints;
}

// J's local matrix in one ghost frame: scale (1 when the frame holds none), rotation, translation.
Math::Mat4x4 LocalInPosture(const IKSolver::posture& pose, const std::string& joint)
{
    // Each part is looked up on its own, since a frame may hold some parts of a joint and lack
    // others; a missing part falls back to its default value instead of dropping the frame.
    const auto rotation = pose.rotations.find(joint);
    const auto translation = pose.translations.find(joint);
    const auto scale = pose.scales.find(joint);
    const Math::Quaternion q = rotation != pose.rotations.end() ? rotation->second : Math::Quaternion();
    return Math::Mat4x4::ComposeSRT(scale != pose.scales.end() ? scale->second : Math::Vec3(1.0, 1.0, 1.0),
                                    q.ToMat4x4(),
                                    translation != pose.translations.end() ? translation->second : Math::Vec3());
}

// The closing steps shared by the show and hide commands, run after their graph changes so that
// the tree view and the store point take in the result. Showing passes false for effectorsChanged,
// hiding passes true. While PlayRunning is set no store point is made.
void TrajectoryStepsLocked(TAVOCentral& central, bool effectorsChanged)
{
    central.UpdateTreeViewModel();
    if (!PlayRunning)
        Graph().CreateStorePoint();
    Application::GlobalRenderer().FlagStructureChanged();
    if (effectorsChanged)
        Application::GlobalRenderer().FlagEffectorsChanged();
}

void ShowLine(const char* colour, const char* text, bool flash)
{
    LogToGUI(std::string("<br><span style='color:") + colour + "'>" + text + "</span>", flash);
}

} // namespace

// Works in three stages: collect the chain of joints, take one sample per ghost frame, then hand
// the samples to the trajectory and fit. When the joint or skeleton is missing the last stage
// still runs, with empty lists, so samples from an earlier run do not linger. It must not lock
// GlobalSceneMutex, because the thread that started the batch holds it while the tasks run.
bool Trajectories::ComputeTrajectoryTask(const std::string& jointUUID, const std::string& trajectoryUUID)
{
    SG::SceneGraph& graph = Graph();
    auto* trajectory = dynamic_cast<SG::SGTrajectory*>(graph.GetSGNode(trajectoryUUID));
    if (!trajectory)
        return true;
    SGBaseNode* joint = graph.GetSGNode(jointUUID);
    auto* skeleton = joint ? dynamic_cast<SG::SGSkel*>(graph.GetSGNode(joint->ValueOf<std::string>("Skeleton")))
                           : nullptr;

    std::vector<Math::pts<Math::Vec3>> positions;
    std::vector<Math::pts<Math::Quaternion>> orientations;
    if (skeleton) {
        const bool local =
            trajectory->ValueOf<IKSolver::TrajectoryType>("TrajectoryType") == IKSolver::TrajectoryType::Local;
        // The chain a local trajectory is relative to: J, then as many ancestors as J recruits.
        std::vector<std::string> chain{jointUUID};
        // Climbs from J through "Parent" and stops early at the first parent that is not a joint.
        // With a recruitment level of 2 the chain is J, its parent and its grandparent; with level
        // 0 it is J alone. A world-space trajectory keeps the one entry and does not use it.
        if (local) {
            const int levels = static_cast<int>(joint->ValueOf<unsigned>("RecruitmentLevel"));
            std::string current = jointUUID;
            for (int level = 0; level < levels; ++level) {
                SGBaseNode* node = graph.GetSGNode(current);
                const std::string parent = node ? node->ValueOf<std::string>("Parent") : std::string();
                if (!IsOfType(graph.GetSGNode(parent), TAVO::NodeType::Joint))
                    break;
                chain.push_back(parent);
                current = parent;
            }
        }
        const IKSolver::ghosts& ghosts = skeleton->GetSkelData();
        positions.reserve(ghosts.postures.size());
        orientations.reserve(ghosts.postures.size());
        // Every ghost frame adds exactly one entry to each list, both with the same time, so
        // positions and orientations stay parallel. A frame that has no world matrix for the joint
        // still adds its sample, from the default-constructed m.
        for (const auto& [time, pose] : ghosts.postures) {
            Math::Mat4x4 m;
            if (local) {
                m = LocalInPosture(pose, chain.front());
                // Child matrices stand on the left and each ancestor is multiplied on from the
                // right, so the result carries J into the space above the last joint of the chain.
                // The product depends on this order, so the chain has to run from J upwards.
                for (std::size_t i = 1; i < chain.size(); ++i)
                    m = m.Multiply(LocalInPosture(pose, chain[i]));
            } else if (const auto world = pose.matrices.find(jointUUID); world != pose.matrices.end()) {
                m = world->second;
            }
            positions.push_back({m.GetTranslation(), time});
            Math::Quaternion q = m.Transpose().ToQuaternion();
            // q and -q are the same rotation. Choosing the one with w >= 0 gives every sample the
            // same sign rule: (0, 0, 0.6, -0.8) becomes (0, 0, -0.6, 0.8).
            if (q.w < 0.0)
                q = Math::Quaternion(-q.x, -q.y, -q.z, -q.w);
            q.Normalize();
            orientations.push_back({q, time});
        }
    }
    // The samples have to be in place before RefitControlPoints, which fits to them, and the two
    // point updates come after the fit so that they work from the new control points.
    trajectory->SetTPoints(positions);
    trajectory->SetRPoints(orientations);
    trajectory->RefitControlPoints();
    trajectory->UpdateTranslationPoints(10, nullptr);
    trajectory->UpdateRotationPoints(10, nullptr);
    // A fresh fit is no user edit: left set, the next drag's release would rewrite keys for it.
    trajectory->SetValueOf("ControlPointsChanged", false);
    trajectory->SetValueOf("PointsChanged", true);
    return true;
}

void TAVOCentral::ShowSelectedTrajectories()
{
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = Graph();
        const std::vector<std::string> joints = SelectedJointsLocked();
        // The ghost frames are refreshed before any trajectory is made, because
        // ComputeTrajectoryTask only reads what the skeletons already hold. With no joint selected
        // this cost is saved.
        if (!joints.empty()) {
            // Twice, so that every skeleton has fresh ghost frames to sample.
            UpdateGhostsLocked(false, 0.0, 0.0, 1.0, 0, true, true);
            UpdateGhostsLocked(false, 0.0, 0.0, 1.0, 0, true, true);
        }
        std::vector<std::pair<std::string, std::string>> made;
        for (const std::string& joint : joints) {
            bool hasOne = false;
            // A joint that already has a trajectory child is skipped, so repeated calls do not
            // stack a second one on it. The existing trajectory is not refilled here either, since
            // only new ones enter the list.
            for (const std::string& child : graph.GetConnectedNodes(joint, "Self", "Parent"))
                hasOne |= IsOfType(graph.GetSGNode(child), TAVO::NodeType::Trajectory);
            if (hasOne)
                continue;
            const std::string name = graph.GetSGNode(joint)->ValueOf<std::string>("Name") + "_Traj";
            const std::string trajectory = graph.CreateNode(ToInt(TAVO::NodeType::Trajectory), name, false);
            if (trajectory.empty())
                continue;
            graph.AddNewNodeToStorePoint(trajectory);
            graph.ConnectByName(joint, "Self", trajectory, "Parent", true);
            made.emplace_back(joint, trajectory);
        }
        // All nodes are created and connected before the batch starts; the tasks change no graph
        // structure and each fills its own trajectory. The list is captured by reference, so it
        // must neither change nor go away while tasks run.
        Tasks::RunInBatches(static_cast<int>(made.size()), [&made](int i) {
            return Trajectories::ComputeTrajectoryTask(made[i].first, made[i].second);
        });
        if (joints.empty())
            ShowLine("orange", "Select a Joint to show its Trajectory", true);
        else
            ShowLine("gray", "Showing Trajectory for selected Joint(s)", false);
        TrajectoryStepsLocked(*this, false);
    }
}

void TAVOCentral::HideSelectedTrajectories()
{
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SceneGraph& graph = Graph();
    std::vector<std::string> joints = SelectedJointsLocked();
    // A selected trajectory stands for its joint. The loop below then removes all trajectories
    // under that joint, not just the selected one. A joint can enter the list twice, once for
    // itself and once through its trajectory; the second visit finds nothing left to delete.
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Trajectory))) {
        SGBaseNode* trajectory = graph.GetSGNode(uuid);
        if (IsSelected(trajectory))
            joints.push_back(trajectory->ValueOf<std::string>("Parent"));
    }
    for (const std::string& joint : joints)
        for (const std::string& child : graph.GetChildren(joint))
            if (IsOfType(graph.GetSGNode(child), TAVO::NodeType::Trajectory))
                graph.DeleteNode(child, true);
    if (joints.empty())
        ShowLine("orange", "Select a Joint to hide its Trajectory", true);
    else
        ShowLine("gray", "Hiding Trajectory for selected Joint(s)", false);
    TrajectoryStepsLocked(*this, true);
}

void TAVOCentral::HideAllTrajectories()
{
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SceneGraph& graph = Graph();
    // The UUIDs are copied before the first deletion, so the loop does not depend on a list that
    // shrinks under it. The copy also tells the message below whether there was anything to hide.
    const std::vector<std::string> trajectories = graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Trajectory));
    for (const std::string& uuid : trajectories)
        graph.DeleteNode(uuid, true);
    if (trajectories.empty())
        ShowLine("orange", "No Trajectories to hide", true);
    else
        ShowLine("gray", "Hiding all Trajectories", false);
    TrajectoryStepsLocked(*this, true);
}

void TAVOCentral::SetTrajectoryEffType(int val)
{
    // The panel's 0 translation, 1 orientation, 2 both, as effector types.
    static constexpr int EffectorTypes[] = {2, 1, 3};
    // Stays false both when val is outside 0 to 2 and when no trajectory is selected, so both
    // cases end in the same hint. The range check also keeps val a valid index into the
    // three-entry table: 0 is stored as 2, 1 as 1 and 2 as 3.
    bool changed = false;
    if (val >= 0 && val <= 2) {
        SG::SceneGraph& graph = Graph();
        for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Trajectory))) {
            SGBaseNode* trajectory = graph.GetSGNode(uuid);
            if (!IsSelected(trajectory))
                continue;
            trajectory->SetValueOf("TrajEffType", static_cast<IKSolver::EffectorType>(EffectorTypes[val]));
            changed = true;
        }
    }
    if (changed)
        ShowLine("gray", "Changed selected Trajectory type", false);
    else
        ShowLine("orange", "Select a Trajectory to change its type", true);
}

namespace {

// Shared by the three setters below, which differ in attribute name and message. The value goes to
// the scene's default settings node, so it is one setting for all trajectories and not one per
// selected trajectory.
void SetTrajectorySetting(const char* name, double value, const char* line)
{
    SG::SceneGraph& graph = Graph();
    if (SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode()))
        settings->SetValueOf(name, value);
    ShowLine("gray", line, false);
}

} // namespace

void TAVOCentral::SetFittingThres(double val)
{
    SetTrajectorySetting("FittingThres", val, "Set Trajectory FittingThres");
}

void TAVOCentral::SetThresPercent(double val)
{
    SetTrajectorySetting("ThresPercent", val, "Set Trajectory Thres Percentage");
}

void TAVOCentral::SetGap(double val)
{
    SetTrajectorySetting("Gap", val, "Set Trajectory Gap");
}

// Unlike the setters above this is a mode of the renderer: nothing is written to the scene graph.
void TAVOCentral::SetAddTrajCP(bool val)
{
    Application::GlobalRenderer().SetAddTrajCPMode(val);
}

} // namespace TAVO::Central
