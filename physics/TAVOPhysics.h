#pragma once
// The ragdoll run the renderer's frame drives (PhysicsSimulation.h): Init makes a world with its
// ground, AddSkeleton reads the skeleton and its animation into a record once and builds the ragdoll
// from it, SimulateThread steps that ragdoll toward the animation 1/60 s at a time and writes every
// joint's simulated matrix into its "WorldPhysicsTransform", until the animation's duration is
// reached or a stop is requested; Shutdown releases the world.
//
// Each step: lock GlobalSceneMutex; advance the time; sample the pose; drive the bodies toward it;
// add gravity; read the bodies and write the joints; unlock; step the world; ask the viewport to
// redraw. The stop request is checked before every lock and every step, and the thread never ends
// holding the mutex, so a holder of the mutex may wait for it to end once it has asked it to stop
// and released the mutex.
#include "physics/PhysicsSimulation.h"
#include "physics/backend/PhysicsBackend.h"
#include "physics/core/RagdollRecord.h"

#include <QMetaObject>

#include <atomic>
#include <functional>
#include <memory>

namespace TAVO::Physics {

class Ragdoll;

// The simulated time of one step.
inline constexpr float StepTime = 1.0f / 60.0f;

class TAVOPhysics final : public PhysicsSimulation {
public:
    using BackendFactory = std::function<std::unique_ptr<PhysicsBackend>()>;

    explicit TAVOPhysics(BackendFactory makeBackend);
    ~TAVOPhysics() override;

    void Init() override;
    // Reads the skeleton (caller holds the scene mutex) and builds its ragdoll; a skeleton node whose
    // "Root" names no joint, or of more than MaxRagdollJoints joints, gives no ragdoll (the run then
    // ends at once).
    void AddSkeleton(const std::string& skeletonNodeId, int mode) override;
    void SimulateThread() override;
    void Shutdown() override;
    bool GetSelectedOrSimulationDone() const override { return done; }
    void RequestStop() override { stop = true; }

    // One step of the run as SimulateThread takes it (the caller does not hold the scene mutex):
    // under the mutex advance the time, sample, drive, add gravity, read the bodies and write the
    // joints; then the engine step. False, with nothing stepped, once the run is over or stopped.
    bool Step();

    const RagdollRecord& GetRecord() const { return record; }
    float GetElapsed() const { return elapsed; }
    // Steps taken by the last run (each one engine step).
    int GetStepsTaken() const { return steps; }

private:
    // Queues one UpdateViewportTimer to the scene graph's thread unless the last one is still queued.
    void RequestViewportRefresh();

    BackendFactory makeBackend;
    std::unique_ptr<PhysicsBackend> backend;
    WorldSettings world;
    GroundSettings ground;
    RagdollRecord record;
    std::vector<Math::Vec3> jointScales; // each joint's world scale, given back to its simulated matrix
    std::unique_ptr<Ragdoll> ragdoll;
    bool initialised = false;
    float elapsed = 0.0f;
    std::atomic<int> steps{0};
    std::atomic<bool> done{false};
    std::atomic<bool> stop{false};
    // Set while a refresh is queued; cleared where the scene graph emits it.
    std::shared_ptr<std::atomic<bool>> refreshQueued = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::Connection refreshDelivered;
};

// The simulation with the Bullet backend: what the program registers for the renderer.
std::unique_ptr<PhysicsSimulation> MakeRagdollSimulation();

} // namespace TAVO::Physics
