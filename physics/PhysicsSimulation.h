#pragma once
// The ragdoll simulation as the renderer's frame drives it: Init, AddSkeleton and the thread start
// run inside the frame (scene mutex held); SimulateThread is the body of a thread of its own, which
// takes the scene mutex in slices; the frame joins that thread once GetSelectedOrSimulationDone
// reports done, then calls Shutdown. One run at a time.
#include <string>

namespace TAVO::Physics {

class PhysicsSimulation {
public:
    virtual ~PhysicsSimulation() = default;
    virtual void Init() = 0;
    // Reads the skeleton node's joints and animation (the caller holds the scene mutex).
    virtual void AddSkeleton(const std::string& skeletonNodeId, int mode) = 0;
    // The thread body: steps until the animation ends or a stop is requested, then reports done.
    virtual void SimulateThread() = 0;
    virtual void Shutdown() = 0;
    virtual bool GetSelectedOrSimulationDone() const = 0;
    // Asks a running SimulateThread to end before its next lock or step; any thread may call it, and
    // it takes no lock. The next Init clears it.
    virtual void RequestStop() = 0;
};

} // namespace TAVO::Physics
