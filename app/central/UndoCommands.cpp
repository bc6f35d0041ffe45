// Undo, redo and store points, and the ghost update that follows them.
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGSkel.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <mutex>

namespace TAVO::Central {

namespace {

// Both callers test the result for null before they read a setting from it.
SG::SGBaseNode* SettingsNode(SG::SceneGraph& graph)
{
    return graph.GetSGNode(graph.GetDefaultAllSettingsNode());
}

} // namespace

void TAVOCentral::CreateStorePoint()
{
    // Nothing is stored while playback runs, and the mutex is not taken either.
    if (PlayRunning)
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SceneGraph::GetInstance()->CreateStorePoint();
}

void TAVOCentral::ReInitUndoRedo()
{
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SceneGraph::GetInstance()->InitStorePoints();
    // useinputs is false, so the four numbers are ignored and the settings node's range counts.
    // forceUpdate is true, so the renderer is flagged even with ghosts switched off.
    UpdateGhostsLocked(false, 0, 0, 1, 0, true, true);
}

void TAVOCentral::Undo()
{
    StepHistory(false);
}

void TAVOCentral::Redo()
{
    StepHistory(true);
}

// Shared body of Undo and Redo. A busy refusal drops the request without queueing it. Call it
// without GlobalSceneMutex, because the refresh and the error path both lock it themselves.
void TAVOCentral::StepHistory(bool redo)
{
    if (IsBusyRefusing())
        return;
    try {
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        redo ? graph.Redo() : graph.Undo();
        // Inside the try on purpose: an exception from the refresh also ends in the catch.
        // Unwinding has released the refresh's lock by then, so ReInitUndoRedo can take the mutex.
        RefreshAfterUndoStep();
    } catch (const std::exception& error) {
        // A failed step restarts the history from whatever state the scene graph left.
        spdlog::critical("{0}{1}", redo ? "Redo error : " : "Undo error : ", error.what());
        LogToGUI(redo ? "<br><span style='color:orange'>Redo Error, Reinitializing...</span>"
                      : "<br><span style='color:orange'>Undo Error, Reinitializing...</span>",
                 true);
        ReInitUndoRedo();
    }
}

void TAVOCentral::RefreshAfterUndoStep()
{
    Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    renderer.ClearTempEffectorNames();
    renderer.FlagBindPoseChanged();
    renderer.FlagStructureChanged();
    renderer.FlagMeshDataChanged();
    UpdateTreeViewModel();
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    {
        // The step released the mutex; the ghost update needs it held.
        std::scoped_lock lock(GlobalSceneMutex);
        const SG::SGBaseNode* settings = SettingsNode(graph);
        if (settings && settings->StoredValueOf<bool>("GhostsVisible", false))
            UpdateGhostsLocked(false, 0, 0, 1, 0, true, true);
    }
    // Emitted after the block has released the mutex, so a slot that runs directly may lock it.
    emit graph.UpdateGUISignal(false);
    emit graph.UpdateACsSignal(true);
}

// Locking entry point; code that already holds the mutex calls UpdateGhostsLocked instead.
int TAVOCentral::UpdateGhosts(bool useinputs, double instart, double inend, double insnap, int inmode, bool useIK,
                              bool forceUpdate)
{
    std::scoped_lock lock(GlobalSceneMutex);
    return UpdateGhostsLocked(useinputs, instart, inend, insnap, inmode, useIK, forceUpdate);
}

// The caller must hold GlobalSceneMutex. Returns the sum of what the skeletons report, or 0 when
// the update is skipped.
int TAVOCentral::UpdateGhostsLocked(bool useinputs, double instart, double inend, double insnap, int inmode,
                                    bool useIK, bool forceUpdate)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const bool anyTrajectory = !graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Trajectory)).empty();
    SG::SGBaseNode* settings = SettingsNode(graph);
    // A trajectory in the scene asks for the update even with GhostsVisible off. Without a
    // settings node nothing is wanted.
    const bool wanted = settings && (settings->ValueOf<bool>("GhostsVisible", false) || anyTrajectory);
    const std::vector<std::string> skeletons = graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Skeleton));
    if (!forceUpdate && !wanted)
        return 0;

    int count = 0;
    if (settings) {
        double start = settings->ValueOf<double>("GhostStart", 10.0);
        double end = settings->ValueOf<double>("GhostEnd", 20.0);
        double snap = settings->ValueOf<double>("GhostSnap", 1.0);
        int mode = settings->ValueOf<int>("GhostMode", 0);
        // The caller's four values replace the stored ones together; the two sources are never
        // mixed.
        if (useinputs) {
            start = instart;
            end = inend;
            snap = insnap;
            mode = inmode;
        }
        // A step that is not positive would never close the list of time frames.
        if (mode != 0 || snap > 0.0) {
            // Mode 0 with snap 0 does not get here and count stays 0; mode 1 with snap 0 does.
            for (const std::string& uuid : skeletons) {
                SG::SGBaseNode* node = graph.GetSGNode(uuid);
                // The type test is what makes the static_cast to SGSkel valid.
                if (node && node->GetType() == ToInt(TAVO::NodeType::Skeleton))
                    count += static_cast<SG::SGSkel*>(node)->UpdateGhostsLocked(start, end, snap, mode, useIK);
            }
        }
    }
    // Past the early return the renderer is flagged even when count is 0.
    Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    renderer.FlagStructureChanged();
    renderer.FlagGhostsChanged();
    return count;
}

} // namespace TAVO::Central
