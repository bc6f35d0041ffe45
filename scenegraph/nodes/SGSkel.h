#pragma once
// SGSkel: the node of one skeleton. It finds the root joint through its "Root" input, rebuilds the
// skeleton's joint hierarchy, joint list and world matrices from the graph, and marks the joint
// nodes' matrix outputs dirty so that their readers pull fresh values. "SkelID" publishes the
// skeleton's number.
//
// Ghosts (SGSkelGhosts.cpp): the skeleton's pose sampled over a stretch of the timeline from the
// first layer of its animation stack, optionally solved by the default IK handler's trajectory
// solve. UpdateGhosts is the entry point and holds GlobalSceneMutex for the whole update (a ghost
// update is short); UpdateGhostsLocked is the same for a caller that already holds it.
#include "core/values/ik/Ghosts.h"
#include "scenegraph/core/SGBaseNode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace TAVO::Tasks {
class TaskPool;
}
namespace TAVO::Skeleton {
class Joint;
class Skel;
} // namespace TAVO::Skeleton

namespace TAVO::SG {

class SGSkel : public SGBaseNode {
public:
    explicit SGSkel(std::shared_ptr<Base::BaseNode> object);

    int GetType() override;
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override;

    // The ghost poses of the last update.
    IKSolver::ghosts& GetSkelData() { return Ghosts; }
    // Recomputes the ghosts between start and end (clamped to the key range): mode 0 every snap
    // frames and at end, mode 1 at every key time. Returns the number of frames now held; 0 with
    // the ghosts left as they were when the root joint's node is missing, or when mode 0 gets a
    // snap that is not positive or more frames than MaxGhostFrames (one warning each), or the
    // mode is unknown. Locks GlobalSceneMutex.
    int UpdateGhosts(double start, double end, double snap, int mode, bool useIK);
    // UpdateGhosts for a caller that holds GlobalSceneMutex. The frames and the trajectory solve run
    // on the given pool (the process-wide one when null); the ghosts are the same for any pool.
    int UpdateGhostsLocked(double start, double end, double snap, int mode, bool useIK, Tasks::TaskPool* pool = nullptr);
    // Rebuilds the mesh bindings when their count changed since the last rebuild.
    void UpdateMeshes();
    // Drops what the ghost updates kept of their reads: the next update reads the joint hierarchy
    // and the curves of every joint again. For a caller that changed the skeleton's object model
    // behind the graph's back.
    void ForgetGhostReads();

    static constexpr int MaxGhostFrames = 100000;
    // The fewest frames in one sampling task's run of neighbouring frames.
    static constexpr int MinGhostFramesPerTask = 4;
    // What waking one pool thread costs the thread that wakes it (ns): a system call and an
    // interrupt to another core, 15-25 us on the virtual machines measured (bench_ik_handler).
    static constexpr std::int64_t GhostWakeNanos = 15000;
    // The number of tasks a sampling of frames runs on with threads pool threads, when one frame
    // took frameNanos on one thread (-1: not known yet). Each thread woken costs the caller about
    // a wake, and the frames left to each task shrink with their number: r tasks take about
    // (r - 1) * GhostWakeNanos + frames * frameNanos / r, least at
    // r = sqrt(frames * frameNanos / GhostWakeNanos). At least 1, at most threads and one task
    // per MinGhostFramesPerTask frames; as many as that allows while the frame's cost is unknown.
    static int GhostSamplingRuns(int threads, int frames, std::int64_t frameNanos);

private:
    // A ghost update in steps: check the request, find the layer, read what the frames need from
    // the graph (the rig again only when it no longer holds), choose the frame times, sample the
    // frames (in parallel), solve them with the default IK handler.
    struct GhostSampling;
    static bool IsValidGhostRequest(double snap, int mode);
    // The first layer of the current animation stack of the scene above the skeleton, or empty.
    std::string CurrentGhostLayer();
    // Whether the rig read last still describes the graph: the same connection generation, root
    // node and joint list, the same layer, and every layer input its curve look-ups read clean and
    // unchanged.
    static bool GhostRigHolds(const GhostSampling& rig, const Skeleton::Skel& skel, const SGBaseNode& rootNode,
                              const std::shared_ptr<Skeleton::Joint>& root, const std::string& layer);
    // Reads the rig into an empty record: per joint its node's curves in layer, UUID and world
    // output, the walk from the root, the maps' key orders.
    void ReadGhostRig(const Skeleton::Skel& skel, const SGBaseNode& rootNode, const std::string& layer, GhostSampling& rig);
    // Evaluates the joint nodes and reads the values of the update: the key times, each joint's
    // values (and frame, when it has no curve and its values changed), the root's parent world.
    static void ReadGhostValues(const Skeleton::Skel& skel, const SGBaseNode& rootNode, GhostSampling& sampling);
    static void WalkJointTree(const std::shared_ptr<Skeleton::Joint>& joint, int parent,
                              const std::map<const Skeleton::Joint*, size_t>& indexOf, GhostSampling& sampling);
    // Mode 0: from s every snap and at e; mode 1: the key times (ascending, each once). False
    // (logged) for too many frames.
    static bool GhostTimes(double s, double e, double snap, int mode, const std::vector<double>& keyTimes, std::vector<double>& times);
    void SampleGhostFrames(const GhostSampling& sampling, const std::vector<double>& times, Tasks::TaskPool& pool);
    // One frame: the pose at time from the curves, written into pose. Reads sampling only; maps of
    // pose that already hold the frame's joints keep their entries and take the new values (no
    // allocation, so frames on many threads do not queue at the allocator).
    static void SampleGhostPosture(const GhostSampling& sampling, double time, IKSolver::posture& pose);
    // The default IK handler's trajectory solve over the frames, on pool (the process's when null).
    void SolveGhostTrajectories(Tasks::TaskPool* pool);

    std::map<std::string, IKSolver::MeshBinding> MeshBindings;
    int MeshBindingCount = -1;
    std::vector<std::string> MeshNodesAtBinding; // the scene's mesh nodes when MeshBindings was made
    IKSolver::ghosts Ghosts;
    // What the last ghost update read: its rig is kept while it holds, and a joint without curves
    // whose values are the same in the next read keeps its frame.
    std::shared_ptr<GhostSampling> Sampling; // shared: its type is complete in one file only
    // The time one frame took one thread in the last sampling (ns), -1 before the first.
    std::int64_t GhostFrameNanos = -1;
};

} // namespace TAVO::SG
