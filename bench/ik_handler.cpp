// The IK handler end to end on a 65-joint character in the scene graph: one drag step (write an
// effector goal, request a run, read "ForceUpdate"), per solver, with the process's CPU time
// beside its wall time; and SGSkel::UpdateGhosts for 100 frames against the number of pool
// threads (the whole update is one hold of GlobalSceneMutex, so its time is the hold time),
// without and with the trajectory solve (the sampling and the solve both on that pool), and with
// it after a drag step (the solve then iterates); the ghost update with the solve paired with a drag step,
// and the sampling's speed-up over one thread, each in one benchmark.
#include "app/central/KeyCommands.h"
#include "app/central/TrajectoryCommands.h"
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/objectmodel/NodeType.h"
#include "core/tasks/TaskPool.h"
#include "core/values/ik/IKEnums.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGSkel.h"
#include "tests/support/SkeletonFixtures.h"
#include "bench/support/BenchMain.h"
#include "bench/support/Median.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <mutex>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using namespace TAVO;

constexpr int kJoints = 65;
constexpr int kEffectorJoints[] = {64, 49};

// Swallows the solvers' timing lines.
struct Quiet {
    struct Null : std::streambuf {
        int overflow(int c) override { return c; }
    } sink;
    std::streambuf* saved = std::cout.rdbuf(&sink);
    ~Quiet() { std::cout.rdbuf(saved); }
};

template <class T>
T Read(SG::SGBaseNode* node, const char* name)
{
    return node->GetAttributeAs<T>(name)->GetValue();
}
template <class T>
void Write(SG::SGBaseNode* node, const char* name, const T& value)
{
    node->GetAttributeAs<T>(name)->SetValue(value);
}

// The character imported under a scene node, a handler node and two effectors on limb tips,
// and (on request) a curve moving the root along X from frame 0 to 99.
struct Scene {
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    Testing::JointTree tree = Testing::BuildBranchingSkeleton(kJoints);
    SG::SGBaseNode* handler = nullptr;
    std::vector<SG::SGBaseNode*> effectors;
    std::vector<Math::Vec3> starts; // the effector joints' first positions
    SG::SGSkel* skel = nullptr;

    explicit Scene(int solverType)
    {
        std::lock_guard<std::mutex> lock(GlobalSceneMutex);
        graph->ClearScene();
        graph->CreateRootNode();
        const std::string scene = graph->CreateNode(ToInt(NodeType::Scene), "BenchScene", true);
        for (const int index : kEffectorJoints)
            tree.joints[static_cast<size_t>(index)]->SetRecruitmentLevel(7);
        std::set<std::shared_ptr<Base::BaseNode>> objects(tree.joints.begin(), tree.joints.end());
        double progress = 0.0;
        std::string text;
        graph->AddSGNodesFromBaseNodes(scene, objects, &progress, &text);
        skel = dynamic_cast<SG::SGSkel*>(graph->GetSGNode(graph->GetUUIDsOfType(ToInt(NodeType::Skeleton)).front()));
        handler = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::IKHandler), "BenchIKHandler", true));
        graph->SetDefaultIKHandler(handler->GetUUID());
        Write(handler, "IKSolverType", static_cast<IKSolver::IKSolverType>(solverType));
        Write(handler, "CamEye", Math::Vec3(0.0, 2.0, 15.0));
        for (const int index : kEffectorJoints) {
            SG::SGBaseNode* effector = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::IKEffector), "Effector", true));
            SG::SGBaseNode* joint = graph->GetSGNodeForBaseNode(tree.joints[static_cast<size_t>(index)]);
            Write(effector, "EffectorType", IKSolver::EffectorType::Translation);
            Write(effector, "Joint", joint->GetUUID());
            graph->ConnectByName(handler->GetUUID(), "Self", effector->GetUUID(), "IKHandler", true);
            effectors.push_back(effector);
            starts.push_back(Read<Math::Mat4x4>(joint, "WorldTransform").GetTranslation());
        }
        // The root moves along X over frames 0 to 99: the ghosts have keys to sample.
        const std::string layer = graph->GetAnimLayerAt(graph->CreateAnimStackWithBaseLayer("", scene), 0);
        SG::SGBaseNode* curve = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::InterpBezierAC), "RootX", true));
        Math::CPs<double> keys;
        for (const double knot : {0.0, 99.0}) {
            Math::ControlPoint<double> key;
            key.knot = key.knotTanIn = key.knotTanOut = knot;
            key.value = key.tanIn = key.tanOut = knot / 99.0;
            keys.cps.push_back(key);
        }
        Write(curve, "ControlPoints", keys);
        Write(curve, "AnimLayer", layer);
        graph->ConnectByName(curve->GetUUID(), "OutVal", graph->GetSGNodeUUIDForBaseNode(tree.joints[0]), "TransX", true);
        (void)Read<bool>(curve, "ForceUpdate");

        (void)Read<bool>(handler, "ForceUpdate");
    }

    // One drag step: every goal moved a little, one run requested and read.
    void DragStep(double phase)
    {
        std::lock_guard<std::mutex> lock(GlobalSceneMutex);
        for (size_t k = 0; k < effectors.size(); ++k) {
            const Math::Vec3 base = starts[k];
            Write(effectors[k], "TransGoalX", base.x + 0.02 * phase);
            Write(effectors[k], "TransGoalY", base.y - 0.01 * phase);
        }
        auto* allow = handler->GetAttributeAs<bool>("AllowIKRun");
        allow->SetValue(true);
        allow->MarkDirty();
        (void)Read<bool>(handler, "ForceUpdate");
    }
};

// The process's CPU time, all threads (the pool's included), in seconds.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Besides the wall time per step, the process's CPU time per step and its ratio to the wall
// time: pool threads that spin while waiting for work show as a ratio above 1.
void BM_DragStep(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    Quiet quiet;
    double phase = 0.0;
    const double cpuStart = ProcessCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        phase = phase > 0.5 ? 0.0 : phase + 0.1;
        scene.DragStep(phase);
    }
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double steps = static_cast<double>(state.iterations());
    state.counters["process CPU ms/step"] = 1e3 * cpu / steps;
    state.counters["wall ms/step"] = 1e3 * wall / steps;
    state.counters["CPU/wall"] = wall > 0.0 ? cpu / wall : 0.0;
    state.SetLabel(state.range(0) == 1 ? "sequential" : "multi-core");
}
BENCHMARK(BM_DragStep)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_UpdateGhosts100Frames(benchmark::State& state)
{
    Scene scene(2);
    Tasks::TaskPool pool(static_cast<int>(state.range(0)));
    Quiet quiet;
    const bool useIK = state.range(1) != 0;
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(GlobalSceneMutex);
        benchmark::DoNotOptimize(scene.skel->UpdateGhostsLocked(0.0, 99.0, 1.0, 0, useIK, &pool));
    }
    state.SetLabel(useIK ? "with trajectory solve" : "sampling only");
    state.counters["threads"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_UpdateGhosts100Frames)->ArgsProduct({{1, 2, 4, 8}, {0, 1}})->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

// The same update after a drag step, on a pool of state.range(0) threads: the goals have moved
// since the last solve, so the trajectory solve iterates (the update above finds the frames
// solved already after its first run and stops after one iteration). Only the update is timed.
void BM_UpdateGhostsAfterDrag(benchmark::State& state)
{
    Scene scene(2);
    Tasks::TaskPool pool(static_cast<int>(state.range(0)));
    Quiet quiet;
    double phase = 0.0;
    {
        // The first update reads the rig and fills the tables: not what a repeated one costs.
        std::lock_guard<std::mutex> lock(GlobalSceneMutex);
        benchmark::DoNotOptimize(scene.skel->UpdateGhostsLocked(0.0, 99.0, 1.0, 0, true, &pool));
    }
    for (auto _ : state) {
        phase = phase > 0.5 ? 0.0 : phase + 0.1;
        scene.DragStep(phase);
        std::lock_guard<std::mutex> lock(GlobalSceneMutex);
        const auto started = Clock::now();
        benchmark::DoNotOptimize(scene.skel->UpdateGhostsLocked(0.0, 99.0, 1.0, 0, true, &pool));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    }
    state.SetLabel("with trajectory solve");
}
BENCHMARK(BM_UpdateGhostsAfterDrag)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole hold after a trajectory edit, on the multi-core pool: the ghost update with the
// trajectory solve (as BM_UpdateGhostsAfterDrag), then the key rewrite of the joints the two
// trajectories move (each effector joint recruits 7 levels), then the current frame evaluated again.
// The rewrite's share and the whole hold are reported apart.
void BM_UpdateGhostsAfterIK(benchmark::State& state)
{
    Scene scene(2);
    Tasks::TaskPool pool(static_cast<int>(state.range(0)));
    Quiet quiet;
    {
        std::lock_guard<std::mutex> lock(GlobalSceneMutex);
        SG::SceneGraph* graph = scene.graph;
        std::vector<std::string> joints;
        for (const auto& joint : scene.tree.joints)
            joints.push_back(graph->GetSGNodeUUIDForBaseNode(joint));
        Central::Keying::CreateKeyForLocked(joints, false);
        // A second key at 99 on every curve, so the rewrite has keys inside the range.
        for (const std::string& uuid : graph->GetUUIDsOfType(ToInt(NodeType::InterpBezierAC))) {
            SG::SGBaseNode* curve = graph->GetSGNode(uuid);
            auto keys = Read<Math::CPs<double>>(curve, "ControlPoints");
            if (keys.cps.size() != 1)
                continue;
            auto last = keys.cps.front();
            last.knot = last.knotTanIn = last.knotTanOut = 99.0;
            keys.cps.push_back(last);
            Write(curve, "ControlPoints", keys);
        }
        for (const int index : kEffectorJoints) {
            const std::string joint = graph->GetSGNodeUUIDForBaseNode(scene.tree.joints[static_cast<size_t>(index)]);
            const std::string trajectory = graph->CreateNode(ToInt(NodeType::Trajectory), "Traj", true);
            graph->ConnectByName(joint, "Self", trajectory, "Parent", true);
            Math::CPs<Math::Vec3> points;
            for (const double knot : {25.0, 50.0, 75.0}) {
                Math::ControlPoint<Math::Vec3> key;
                key.knot = key.knotTanIn = key.knotTanOut = knot;
                points.cps.push_back(key);
            }
            Write(graph->GetSGNode(trajectory), "ControlPoints", points);
        }
        benchmark::DoNotOptimize(scene.skel->UpdateGhostsLocked(0.0, 99.0, 1.0, 0, true, &pool));
    }
    std::chrono::duration<double> ghosts{0}, rewrite{0}, whole{0};
    double phase = 0.0;
    for (auto _ : state) {
        phase = phase > 0.5 ? 0.0 : phase + 0.1;
        scene.DragStep(phase);
        std::lock_guard<std::mutex> lock(GlobalSceneMutex);
        const auto started = Clock::now();
        benchmark::DoNotOptimize(scene.skel->UpdateGhostsLocked(0.0, 99.0, 1.0, 0, true, &pool));
        const auto solved = Clock::now();
        Central::Trajectories::ModifyKeysForPFIKLocked();
        const auto rewritten = Clock::now();
        if (SG::SGBaseNode* timeline = scene.graph->GetSGNode(scene.graph->GetDefaultTimeline())) {
            const double current = Read<double>(timeline, "CurrentFrameOut");
            Write(timeline, "CurrentFrame", current + 1e-5);
            (void)Read<double>(timeline, "CurrentFrameOut");
            Write(timeline, "CurrentFrame", current);
            (void)Read<double>(timeline, "CurrentFrameOut");
        }
        const auto done = Clock::now();
        ghosts += solved - started;
        rewrite += rewritten - solved;
        whole += done - started;
        state.SetIterationTime(std::chrono::duration<double>(done - started).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ghost update ms"] = 1e3 * ghosts.count() / n;
    state.counters["key rewrite ms"] = 1e3 * rewrite.count() / n;
    state.counters["whole hold ms"] = 1e3 * whole.count() / n;
    state.counters["rewrite share"] = rewrite.count() / whole.count();
}
BENCHMARK(BM_UpdateGhostsAfterIK)->ArgName("threads")->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// Runs first, then second, once each per iteration, and reports their mean times (ms) and the
// ratio second / first under the given names: a pair measured under the same load. Beside them,
// the ratio of their median times ("<ratio name> median"): on a shared machine a call now and
// then loses its core for a scheduler slice, which moves the means far more than the medians.
template <class First, class Second>
void TimePair(benchmark::State& state, First&& first, Second&& second, const char* firstName, const char* secondName,
              const char* ratioName)
{
    std::chrono::duration<double> a{0}, b{0};
    std::vector<double> firstTimes, secondTimes;
    for (auto _ : state) {
        const auto started = Clock::now();
        first();
        const auto middle = Clock::now();
        second();
        const auto done = Clock::now();
        a += middle - started;
        b += done - middle;
        firstTimes.push_back(std::chrono::duration<double>(middle - started).count());
        secondTimes.push_back(std::chrono::duration<double>(done - middle).count());
        state.SetIterationTime(std::chrono::duration<double>(done - started).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters[firstName] = 1e3 * a.count() / n;
    state.counters[secondName] = 1e3 * b.count() / n;
    state.counters[ratioName] = b.count() / a.count();
    const double firstMedian = Bench::Median(firstTimes);
    state.counters[std::string(ratioName) + " median"] = firstMedian > 0.0 ? Bench::Median(secondTimes) / firstMedian : 0.0;
}

// The 100-frame ghost update with the trajectory solve beside one drag step of the same scene
// (the goal is a ratio of 15 or less).
void BM_GhostUpdateOverDragStep(benchmark::State& state)
{
    Scene scene(2);
    Quiet quiet;
    double phase = 0.0;
    TimePair(
        state,
        [&] {
            phase = phase > 0.5 ? 0.0 : phase + 0.1;
            scene.DragStep(phase);
        },
        [&] {
            std::lock_guard<std::mutex> lock(GlobalSceneMutex);
            benchmark::DoNotOptimize(scene.skel->UpdateGhostsLocked(0.0, 99.0, 1.0, 0, true));
        },
        "drag ms", "ghosts ms", "ghosts/drag");
}
BENCHMARK(BM_GhostUpdateOverDragStep)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ghost sampling (no IK) on state.range(0) threads and on one: the speed-up.
void BM_GhostSamplingSpeedup(benchmark::State& state)
{
    Scene scene(2);
    Quiet quiet;
    Tasks::TaskPool one(1);
    Tasks::TaskPool many(static_cast<int>(state.range(0)));
    const auto sample = [&](Tasks::TaskPool& pool) {
        std::lock_guard<std::mutex> lock(GlobalSceneMutex);
        benchmark::DoNotOptimize(scene.skel->UpdateGhostsLocked(0.0, 99.0, 1.0, 0, false, &pool));
    };
    TimePair(state, [&] { sample(many); }, [&] { sample(one); }, "threads ms", "1 thread ms", "speed-up");
}
BENCHMARK(BM_GhostSamplingSpeedup)->ArgName("threads")->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ghost sampling on one thread with the rig (hierarchy, curves, key orders) kept from the last
// update, and with it read again as after a change of the wiring: what keeping it saves.
void BM_GhostRigKeptOverReadAgain(benchmark::State& state)
{
    Scene scene(2);
    Quiet quiet;
    Tasks::TaskPool one(1);
    const auto sample = [&](bool readAgain) {
        std::lock_guard<std::mutex> lock(GlobalSceneMutex);
        if (readAgain)
            scene.skel->ForgetGhostReads();
        benchmark::DoNotOptimize(scene.skel->UpdateGhostsLocked(0.0, 99.0, 1.0, 0, false, &one));
    };
    TimePair(state, [&] { sample(false); }, [&] { sample(true); }, "rig kept ms", "rig read ms", "read/kept");
}
BENCHMARK(BM_GhostRigKeptOverReadAgain)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
