/*
 * Runs one ragdoll simulation from world creation to teardown, between the scene graph and a
 * physics backend. Init makes an empty world, AddSkeleton fills the record, the joint scales and
 * the ragdoll, and SimulateThread then repeats Step from that state. Step writes to the scene
 * under GlobalSceneMutex but runs the engine outside it, and the atomics done and stop carry the
 * signals between threads.
 */
#include "physics/TAVOPhysics.h"

#include "physics/backend/BulletBackend.h"
#include "physics/core/PoseSampler.h"
#include "physics/core/Ragdoll.h"
#include "physics/core/RagdollSettings.h"
#include "physics/scene/SceneRagdoll.h"

#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"

#include <QMetaObject>

#include <spdlog/spdlog.h>

#include <iostream>
#include <mutex>

namespace TAVO::Physics {

using SG::SceneGraph;

TAVOPhysics::TAVOPhysics(BackendFactory makeBackend) : makeBackend(std::move(makeBackend)) {}

TAVOPhysics::~TAVOPhysics()
{
    // The connection belongs to the scene graph, which may go on emitting after this object is
    // gone.
    QObject::disconnect(refreshDelivered);
    // The ragdoll holds a reference to the backend, so it goes first, here and in Init and
    // Shutdown.
    ragdoll.reset();
    backend.reset();
}

void TAVOPhysics::Init()
{
    // Connected once and kept across runs; a second connection would only clear the same flag
    // again.
    if (!refreshDelivered) {
        SceneGraph* graph = SceneGraph::GetInstance();
        refreshDelivered = QObject::connect(graph, &SceneGraph::UpdateViewportTimer, graph,
                                            [queued = refreshQueued] { *queued = false; }, Qt::DirectConnection);
    }
    ragdoll.reset();
    backend = makeBackend();
    backend->CreateWorld(world);
    backend->AddGround(ground);
    done = false;
    stop = false;
    steps = 0;
    initialised = true;
}

void TAVOPhysics::AddSkeleton(const std::string& skeletonNodeId, int mode)
{
    elapsed = 0.0f;
    steps = 0;
    if (!backend)
        return;
    if (ragdoll) {
        // A second skeleton in one run replaces the first one's bodies.
        ragdoll.reset();
        // The backend cannot remove single bodies, so the whole world is made anew, and the ground
        // with it.
        backend->CreateWorld(world);
        backend->AddGround(ground);
    }
    jointScales.clear();
    switch (ReadSkeleton(*SceneGraph::GetInstance(), skeletonNodeId, record)) {
    case SkeletonRead::Read:
        break;
    case SkeletonRead::NoSkeleton:
        return;
    case SkeletonRead::TooManyJoints:
        spdlog::warn("Physics: the skeleton has more than {} joints, too many for a ragdoll", MaxRagdollJoints);
        return;
    }
    // Bodies are rigid and carry no scale, so each joint's world scale is kept for Step to put
    // back.
    for (const RagdollJoint& joint : record.joints) {
        Math::Quaternion rotation;
        Math::Vec3 scale, translation;
        joint.world.DecomposeRows(rotation, scale, translation);
        jointScales.push_back(scale);
    }
    ragdoll = std::make_unique<Ragdoll>(*backend, MakeRagdollSettings(record, mode));
}

void TAVOPhysics::SimulateThread()
{
    // Whatever ends the run, the frame is told so that it joins the thread.
    struct Done {
        std::atomic<bool>& done;
        ~Done() { done = true; }
    } reportDone{done};
    if (!initialised || !ragdoll)
        return;
    if (!stop) {
        std::scoped_lock lock(GlobalSceneMutex);
        CopyWorldToPhysics(*SceneGraph::GetInstance(), record);
    }
    while (Step())
        RequestViewportRefresh();
    backend->RemoveGround();
    std::cout << "Simultation Done" << std::endl;
}

bool TAVOPhysics::Step()
{
    if (stop || !ragdoll)
        return false;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // A stop may arrive while this thread waits for the mutex, so it is checked again before
        // the scene is touched.
        if (stop)
            return false;
        elapsed += StepTime;
        // The time advances first, so the first pose is at 1/60 s. With a duration of 0.04 s, the
        // poses at 0.0167 and 0.0333 are stepped and 0.05 ends the run.
        if (elapsed >= record.duration)
            return false;
        ragdoll->DriveTo(TargetsOf(SamplePose(record, elapsed)), StepTime);
        ragdoll->AddGravity(world.gravity, StepTime);
        // Read before this call's engine step, so the joints receive the result of the previous
        // step.
        std::vector<Math::Mat4x4> matrices = ragdoll->BodyMatrices();
        for (std::size_t i = 0; i < matrices.size() && i < jointScales.size(); ++i) {
            Math::Mat4x4& m = matrices[i];
            // Matrices are in row-vector form, so scaling row i by component i puts the scale
            // before the rotation: a scale of (2, 1, 1) doubles m[0], m[1] and m[2]. The
            // translation in row 3 is left alone.
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col)
                    m.m[4 * row + col] *= jointScales[i].At(row);
        }
        WritePhysicsMatrices(*SceneGraph::GetInstance(), record, matrices);
    }
    if (stop)
        return false;
    ragdoll->Step(StepTime);
    ++steps;
    return true;
}

void TAVOPhysics::Shutdown()
{
    initialised = false;
    ragdoll.reset();
    if (backend)
        backend->DestroyWorld();
    backend.reset();
}

void TAVOPhysics::RequestViewportRefresh()
{
    // The exchange tests and sets in one go, so a fast run cannot pile up redraws in the event
    // queue.
    if (refreshQueued->exchange(true))
        return;
    // Queued by name, so that Qt makes and frees the queued call itself; its delivery clears the flag
    // (refreshDelivered).
    QMetaObject::invokeMethod(SceneGraph::GetInstance(), "UpdateViewportTimer", Qt::QueuedConnection);
}

std::unique_ptr<PhysicsSimulation> MakeRagdollSimulation()
{
    return std::make_unique<TAVOPhysics>([] { return std::make_unique<BulletBackend>(); });
}

} // namespace TAVO::Physics
