// Deleting from the Edit menu and the keyboard: the selected keys of sketch splines and trajectories,
// then the selected deletable nodes. The command checks everything first and then acts, so it either
// refuses with a message or ends with its one undo step (deleting a scene restarts the history).
#include "app/central/CommandHooks.h"
#include "app/central/TAVOCentral.h"
#include "app/central/UserDialogs.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/log/TAVOLogger.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

namespace TAVO::Central {

namespace {

using SG::SGBaseNode;
using SG::SceneGraph;

// A null node gives false, so callers can pass the result of a lookup directly.
bool IsOfType(SGBaseNode* node, TAVO::NodeType type)
{
    return node && node->GetType() == ToInt(type);
}

template <class T>
void SortByKnot(Math::CPs<T>& keys)
{
    // The sort is stable: keys with equal times keep their order, so sorting positions and
    // rotations separately does not mix up their pairs.
    std::stable_sort(keys.cps.begin(), keys.cps.end(), [](const auto& a, const auto& b) { return a.knot < b.knot; });
}

// Drops the trajectory's selected translation keys with their rotation partners; the two lists have
// equal lengths (checked before). True when a key was dropped.
bool DropSelectedTrajectoryKeysLocked(SGBaseNode& trajectory)
{
    auto positions = trajectory.ValueOf<Math::CPs<Math::Vec3>>("ControlPoints");
    auto rotations = trajectory.ValueOf<Math::CPs<Math::Quaternion>>("RotControlPoints");
    SortByKnot(positions);
    SortByKnot(rotations);
    Math::CPs<Math::Vec3> keptPositions;
    Math::CPs<Math::Quaternion> keptRotations;
    // After sorting, index i means the same key in both lists. With keys at 0, 10 and 20 and the
    // middle position selected, both lists keep 0 and 20. Only the position's selection flag
    // decides; a selected rotation key alone drops nothing.
    for (std::size_t i = 0; i < positions.cps.size(); ++i) {
        if (positions.cps[i].selected)
            continue;
        keptPositions.cps.push_back(positions.cps[i]);
        keptRotations.cps.push_back(rotations.cps[i]);
    }
    const bool dropped = keptPositions.cps.size() != positions.cps.size();
    // Both lists are written back even when no key was dropped, which leaves them stored in time
    // order.
    trajectory.SetValueOf("ControlPoints", keptPositions);
    trajectory.SetValueOf("RotControlPoints", keptRotations);
    (void)trajectory.ValueOf<bool>("ForceUpdate");
    trajectory.SetValueOf("ControlPointsChanged", true);
    return dropped;
}

// Only the flag of the point itself counts here, not its tangents. A spline without selected keys
// is left unwritten.
bool DropSelectedSplineKeysLocked(SGBaseNode& spline)
{
    auto keys = spline.ValueOf<Math::CPs<Math::Vec3>>("ControlPoints");
    const std::size_t before = keys.cps.size();
    std::erase_if(keys.cps, [](const auto& key) { return key.selected; });
    if (keys.cps.size() == before)
        return false;
    spline.SetValueOf("ControlPoints", keys);
    (void)spline.ValueOf<bool>("ForceUpdate");
    return true;
}

} // namespace

bool TAVOCentral::DeleteSceneNode(const std::string& uuid)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    const std::vector<std::string> scenes = graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Scene));
    // Besides protecting the last scene, this guarantees that the search further down finds
    // another scene, so its result can be dereferenced without a check.
    if (scenes.size() < 2) {
        GlobalUserDialogs().Inform(QStringLiteral("Scene Deletion"),
                                   QStringLiteral("Cannot Delete the last remaining scene."));
        return false;
    }
    const SGBaseNode* scene = graph.GetSGNode(uuid);
    const std::string name = scene ? scene->StoredValueOf<std::string>("Name") : std::string();
    spdlog::critical("Deleting the Scene: {}", name);
    const QString question = QStringLiteral("Deleting \"") + QString::fromStdString(name) +
                             QStringLiteral("\" will delete everything associated with this scene.\nThis "
                                            "operation cannot be undone, do you want to continue?");
    if (GlobalUserDialogs().Ask(QStringLiteral("Scene Deletion"), question) != UserDialogs::Answer::Yes)
        return false;

    // Taken only after the user has answered, so the scene is not locked while the dialog is open.
    std::scoped_lock lock(GlobalSceneMutex);
    // The current and the default scene are moved off the doomed one before it is deleted, so
    // neither refers to a node that is gone. Deleting the current scene of A, B and C while it is
    // A makes B current; deleting a scene that is only the default makes the current one the
    // default.
    if (graph.GetCurrentScene() == uuid) {
        spdlog::warn("Deleting current scene. sg->currentScene() will be updated!");
        // The first other scene takes over, also as the default when the deleted one was it.
        const auto other = std::find_if(scenes.begin(), scenes.end(), [&](const auto& s) { return s != uuid; });
        graph.SetCurrentScene(*other);
        if (graph.GetDefaultScene() == uuid)
            graph.SetDefaultScene(*other);
    } else if (graph.GetDefaultScene() == uuid) {
        graph.SetDefaultScene(graph.GetCurrentScene());
    }
    graph.DeleteNode(uuid, true);
    graph.InitStorePoints();
    // Covers a current scene that does not resolve to a node after the deletion. The new scene is
    // hung below the root and becomes both default and current.
    if (!graph.GetSGNode(graph.GetCurrentScene())) {
        spdlog::warn("Creating a New Default Scene");
        const std::string fresh = graph.CreateNode(ToInt(TAVO::NodeType::Scene), "DefaultScene", false);
        graph.ConnectByName(graph.GetRootUUID(), "Self", fresh, "Parent", false);
        graph.SetDefaultScene(fresh);
        graph.SetCurrentScene(fresh);
    }
    return true;
}

// Works in stages: check the trajectories, drop selected keys, delete the selected nodes, then
// remove flagged mappings. Whether any stage removed something is collected in one flag, which
// chooses the closing message and whether the renderer is told of a changed structure.
void TAVOCentral::DeleteObject()
{
    if (IsBusyRefusing())
        return;
    SceneGraph& graph = *SceneGraph::GetInstance();
    bool deleted = false;
    std::vector<std::string> toDelete;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // The uuids are copied so that the loops below do not walk the node map while nodes are
        // evaluated and changed. Each uuid is looked up again before use.
        std::vector<std::string> snapshot;
        snapshot.reserve(graph.GetSGNodeMap().size());
        for (const auto& entry : graph.GetSGNodeMap())
            snapshot.push_back(entry.first);

        // Checked before anything changes: a trajectory whose two key lists differ cannot be edited.
        for (const std::string& uuid : snapshot) {
            SGBaseNode* node = graph.GetSGNode(uuid);
            if (IsOfType(node, TAVO::NodeType::Trajectory) &&
                node->ValueOf<Math::CPs<Math::Vec3>>("ControlPoints").cps.size() !=
                    node->ValueOf<Math::CPs<Math::Quaternion>>("RotControlPoints").cps.size()) {
                spdlog::critical("Something is Wroing : rcps.cps.size()!=cps.cps.size()");
                LogToGUI("<br><span style='color:orange'>Cannot delete: a trajectory does not match its curves</span>",
                         true);
                // Leaves before any key or node is touched, so this refusal also adds no undo
                // step.
                return;
            }
        }

        bool keysDropped = false;
        for (const std::string& uuid : snapshot) {
            SGBaseNode* node = graph.GetSGNode(uuid);
            if (!node)
                continue;
            // Only collected here; the nodes are deleted after the key stage, outside this lock.
            // The attribute is tested first because the snapshot holds nodes of every type.
            if (node->HasAttribute("SelectedOut") && node->ValueOf<bool>("SelectedOut"))
                toDelete.push_back(uuid);
            if (IsOfType(node, TAVO::NodeType::Trajectory))
                keysDropped |= DropSelectedTrajectoryKeysLocked(*node);
            else if (IsOfType(node, TAVO::NodeType::SketchSpline))
                keysDropped |= DropSelectedSplineKeysLocked(*node);
        }
        if (keysDropped) {
            deleted = true;
            UpdateGhostsLocked(false, 0, 0, 1, 0, true, false);
            CommandHooks::ModifyKeysForPFIKLocked();
            // Re-evaluate the current frame, then refit the trajectories' keys (which clears their
            // "ControlPointsChanged", so the next drag's release does not take them for an edit).
            const SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
            const double current = timeline ? timeline->ValueOf<double>("CurrentFrameOut") : 0.0;
            // The tiny step away makes the second call a real change of frame: at frame 12 the
            // timeline goes to 12.00001 and back to 12.
            setCurrentFrame(current + 1e-5, false);
            setCurrentFrame(current, false);
            Application::GlobalRenderer().FitTrajectoryControlPoints();
        }
    }

    // The loop runs without the lock because deleting a scene may wait for the user's answer. The
    // other types take the mutex for one node at a time.
    for (const std::string& uuid : toDelete) {
        SGBaseNode* node = graph.GetSGNode(uuid);
        if (!node)
            continue; // went with an earlier subtree
        const int type = node->GetType();
        if (type == ToInt(TAVO::NodeType::Scene)) {
            if (DeleteSceneNode(uuid)) {
                deleted = true;
                UpdateTreeViewModel();
            }
            continue;
        }
        std::scoped_lock lock(GlobalSceneMutex);
        switch (static_cast<TAVO::NodeType>(type)) {
        case TAVO::NodeType::Transform:
        case TAVO::NodeType::IKEffector:
        case TAVO::NodeType::Light:
        case TAVO::NodeType::RefPos:
        case TAVO::NodeType::Trajectory:
            deleted |= graph.DeleteNode(uuid, true);
            break;
        case TAVO::NodeType::Joint: {
            // A root joint takes its skeleton node with it.
            if (!IsOfType(graph.GetSGNode(node->StoredValueOf<std::string>("Parent")), TAVO::NodeType::Joint)) {
                // Reached when the parent is missing or is anything but a joint, which is what
                // makes this joint a root.
                const std::string skeleton = node->StoredValueOf<std::string>("Skeleton");
                if (graph.GetSGNode(skeleton))
                    graph.DeleteNode(skeleton, true);
            }
            // Looked up again by uuid, since deleting the skeleton may already have removed the
            // joint. The node pointer from above must not be used after that deletion.
            if (graph.GetSGNode(uuid))
                graph.DeleteNode(uuid, true);
            deleted = true;
            break;
        }
        case TAVO::NodeType::Mesh:
        case TAVO::NodeType::ImageOverlay: {
            // The transform that carries it goes, with everything below.
            const std::string carrier = node->StoredValueOf<std::string>("Parent");
            // Two selected meshes under one transform are handled by the first: the carrier's
            // deletion takes both, and the second uuid no longer resolves when its turn comes.
            if (graph.GetSGNode(carrier))
                deleted |= graph.DeleteNode(carrier, true);
            break;
        }
        default:
            // Such a node leaves the flag as it is, so a selection made up only of these ends with
            // the orange message.
            break; // not deletable
        }
    }
    {
        // Mapping entries flagged on either side go with the joints they named.
        std::scoped_lock lock(GlobalSceneMutex);
        // Runs even when no node was selected, so flagged mappings alone are enough to make the
        // command count as a deletion.
        for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Retargeter)))
            if (SG::SGBaseNode* retargeter = graph.GetSGNode(uuid))
                deleted |= CommandHooks::RemoveFlaggedMappingsLocked(*retargeter);
    }

    Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    if (deleted) {
        renderer.FlagStructureChanged();
        renderer.FlagEffectorsChanged();
        LogToGUI("<br><span style='color:gray'>Deleted selected object(s)</span>", false);
    } else {
        LogToGUI("<br><span style='color:orange'>Select deleteable object(s) to delete</span>", true);
    }
    // Taken once, after all stages, so a single undo brings back keys, nodes and mappings
    // together. No store point is made during playback.
    if (!PlayRunning) {
        std::scoped_lock lock(GlobalSceneMutex);
        graph.CreateStorePoint();
    }
    UpdateTreeViewModel();
    emit graph.UpdateGUISignal(false);
    emit graph.UpdateACsSignal(true);
}

} // namespace TAVO::Central
