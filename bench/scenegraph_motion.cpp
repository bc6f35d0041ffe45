// Motion paths: picking along a trajectory, refitting a trajectory's keys, and key selection.
#include "core/animation/TrajectoryKeySelection.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGTrajectory.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {
using namespace TAVO;
using namespace TAVO::SG;
using Math::pts;
using Math::Quaternion;
using Math::Vec3;

// Sample i has time i and moves 0.05 along x, so sample 100 lies at x = 5. The sine keeps y within
// ±2 and the cosine keeps z within ±1, bounds that the pick benchmark's ray relies on to miss.
std::vector<pts<Vec3>> WavyPath(int n)
{
    std::vector<pts<Vec3>> s;
    for (int i = 0; i < n; ++i)
        s.push_back({Vec3(i * 0.05, std::sin(i * 0.07) * 2.0, std::cos(i * 0.013)), double(i)});
    return s;
}

// The second angle grows by 0.5 degrees a sample without wrapping: 1,000 samples reach 499.5, more
// than a full turn. The first swings within ±40.
std::vector<pts<Quaternion>> WavyTurn(int n)
{
    std::vector<pts<Quaternion>> s;
    for (int i = 0; i < n; ++i)
        s.push_back({Quaternion::FromEulerDegrees(std::sin(i * 0.05) * 40, i * 0.5, 10), double(i)});
    return s;
}

SGTrajectory* FreshTrajectory(int frames)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    // Clearing first removes the previous run's trajectory, so pointers from an earlier call must
    // not be used after this one.
    graph->ClearScene();
    graph->CreateRootNode();
    auto* node = dynamic_cast<SGTrajectory*>(
        graph->GetSGNode(graph->CreateNode(static_cast<int>(NodeType::Trajectory), "Bench_Traj", true)));
    // Both paths get the same number of samples at the same times, 0 to frames - 1.
    node->SetTPoints(WavyPath(frames));
    node->SetRPoints(WavyTurn(frames));
    return node;
}

// A ray that misses the whole path walks all of it: the worst case of a pick.
void BM_TrajectoryPickMiss(benchmark::State& state)
{
    SGTrajectory* node = FreshTrajectory(1000);
    node->RefitControlPoints();
    node->UpdateTranslationPoints(10, nullptr);
    // The value is dropped; reading it here makes any pending evaluation happen before the timed
    // loop.
    node->GetAttributeAs<Math::Mat4x4>("WorldTransform")->GetValue();
    Math::ControlPoint<Vec3> key;
    Math::ControlPoint<Quaternion> rotation;
    double distance = 0;
    for (auto _ : state) {
        // The ray runs along z at y = 100, while the samples stay within y = ±2, so it passes
        // about 98 units away.
        const bool hit = node->SampleControlPoints(1.0, Vec3(0, 100, 0), Vec3(0, 0, 1), key, rotation, distance);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["keys"] = static_cast<double>(
        node->GetAttributeAs<Math::CPs<Vec3>>("ControlPoints")->GetValue().cps.size());
}
BENCHMARK(BM_TrajectoryPickMiss)->Unit(benchmark::kMillisecond);

// The filling command's work per trajectory: select keys, fit both paths, sample them.
void BM_TrajectoryRefit(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    SGTrajectory* node = FreshTrajectory(frames);
    for (auto _ : state) {
        // The order matters: the keys are fitted first, and the two calls after it sample the
        // fitted curves.
        node->RefitControlPoints();
        node->UpdateTranslationPoints(10, nullptr);
        node->UpdateRotationPoints(10, nullptr);
    }
    // Read after the loop, so copying the key list out of the attribute is not timed.
    state.counters["keys"] = static_cast<double>(
        node->GetAttributeAs<Math::CPs<Vec3>>("ControlPoints")->GetValue().cps.size());
}
BENCHMARK(BM_TrajectoryRefit)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SelectKeyIndices(benchmark::State& state)
{
    const auto samples = WavyPath(static_cast<int>(state.range(0)));
    size_t count = 0;
    for (auto _ : state) {
        // A new set each pass, so indices from the pass before cannot add to the count; building
        // and freeing it is part of the time.
        std::set<int> keys;
        Animation::SelectKeyIndices(samples, keys, 0.25, 0.1, 10.0);
        count = keys.size();
        benchmark::DoNotOptimize(keys);
    }
    state.counters["keys"] = static_cast<double>(count);
}
BENCHMARK(BM_SelectKeyIndices)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
