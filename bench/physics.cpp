// The ragdoll of the 65-joint character, driven by its animation: simulated seconds per wall second
// (above 1 is faster than real time) of whole steps (sample, drive, read and write the joints under the
// scene mutex, then the engine step), beside its reference in the same run: one plain stepSimulation
// of the same world, driven the same way outside the timing.
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "core/Globals.h"
#include "physics/TAVOPhysics.h"
#include "physics/backend/BulletBackend.h"
#include "physics/core/PoseSampler.h"
#include "physics/core/Ragdoll.h"
#include "physics/core/RagdollSettings.h"
#include "physics/scene/SceneRagdoll.h"
#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "support/SceneFixtures.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

namespace {
using namespace TAVO;

constexpr int Joints = 65;

// A new scene with the character, keyed far beyond any run: the root bobbing, every third joint
// bending. Answers the skeleton node.
std::string MakeCharacter(Testing::CharacterScene& character)
{
    SG::SceneGraph::NewScene();
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    character = Testing::BuildCharacter(Joints, 3, 1);
    std::scoped_lock lock(GlobalSceneMutex);
    double progress = 0.0;
    std::string text;
    graph.AddSGNodesFromBaseNodes(graph.GetCurrentScene(), character.Objects(), &progress, &text);
    const std::string layer = graph.GetAnimLayerAt(graph.CreateAnimStackWithBaseLayer("", ""), 0);
    const auto key = [&](const std::string& node, const char* attribute, double amplitude) {
        const std::string curve = SG::CreateACForAttribute(node, attribute, layer, true);
        for (int frame = 0; frame <= 48000; frame += 48)
            SG::CreateKeyOnAC(node, attribute, frame, (frame / 48) % 2 ? amplitude : 0.0, false, curve);
    };
    const auto uuid = [&](const auto& object) { return graph.GetSGNodeUUIDForBaseNode(object); };
    key(uuid(character.skeleton.joints.front()), "TransY", 0.3);
    for (std::size_t i = 1; i < character.skeleton.joints.size(); i += 3)
        key(uuid(character.skeleton.joints[i]), "TransX", 0.1);
    return graph.GetSGNode(uuid(character.skeleton.joints.front()))->ValueOf<std::string>("Skeleton");
}

void BM_RagdollStep(benchmark::State& state)
{
    const SilenceStdout quiet;
    Testing::CharacterScene character;
    const std::string skeleton = MakeCharacter(character);
    auto physics = std::make_unique<Physics::TAVOPhysics>([] { return std::make_unique<Physics::BulletBackend>(); });
    {
        std::scoped_lock lock(GlobalSceneMutex);
        physics->Init();
        physics->AddSkeleton(skeleton, 2);
    }
    for (auto _ : state) {
        if (!physics->Step()) {
            state.SkipWithError("the animation ended before the measurement");
            break;
        }
    }
    state.counters["simulated_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Physics::StepTime, benchmark::Counter::kIsRate);
    std::scoped_lock lock(GlobalSceneMutex);
    physics->Shutdown();
}
BENCHMARK(BM_RagdollStep)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_EngineStepOnly(benchmark::State& state)
{
    Testing::CharacterScene character;
    const std::string skeleton = MakeCharacter(character);
    Physics::RagdollRecord record;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Physics::ReadSkeleton(*SG::SceneGraph::GetInstance(), skeleton, record);
    }
    Physics::BulletBackend backend;
    backend.CreateWorld({});
    backend.AddGround({});
    Physics::Ragdoll ragdoll(backend, Physics::MakeRagdollSettings(record, 2));
    const Physics::WorldSettings world;
    float elapsed = 0.0f;
    for (auto _ : state) {
        // The same driven world as a whole step sees; only the engine's step is timed.
        state.PauseTiming();
        elapsed += Physics::StepTime;
        ragdoll.DriveTo(Physics::TargetsOf(Physics::SamplePose(record, elapsed)), Physics::StepTime);
        ragdoll.AddGravity(world.gravity, Physics::StepTime);
        state.ResumeTiming();
        backend.Step(Physics::StepTime);
    }
    state.counters["simulated_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Physics::StepTime, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineStepOnly)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
