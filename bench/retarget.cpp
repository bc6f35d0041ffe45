// Posture transfer between two humanoids (50 and 51 joints) over a swinging source, one frame per
// iteration, beside its reference: the same source pose written and every source joint's world
// transform read. The longest single transfer (the scene-mutex hold of one job frame) is reported.
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "bench/support/HumanoidPair.h"
#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "retarget/nodes/SGRetargeter.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace {
using namespace TAVO;
using Math::Quaternion;

using Pair = Bench::HumanoidPair;

Pair MakePair()
{
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count, so each call starts from a new scene instead of adding to the last one.
    SG::SceneGraph::NewScene();
    return Bench::MakeHumanoidPair();
}

// Caller holds the scene mutex.
void Swing(const Pair& pair, int frame)
{
    // A full swing takes about 63 frames: frame 0 gives 0 degrees, frame 16 about 40 on the first
    // angle and 12 on the third.
    const double angle = 40.0 * std::sin(frame * 0.1);
    for (SG::SGBaseNode* joint : pair.swinging)
        joint->SetValueOf("Rotation", Quaternion::FromEulerDegrees(angle, 0.0, 0.3 * angle));
}

void BM_ReadSourceWorlds(benchmark::State& state)
{
    SilenceStdout quiet;
    Pair pair = MakePair();
    int frame = 0;
    for (auto _ : state) {
        std::scoped_lock lock(GlobalSceneMutex);
        Swing(pair, frame++);
        for (SG::SGBaseNode* joint : pair.sourceJoints)
            benchmark::DoNotOptimize(joint->ValueOf<Math::Mat4x4>("WorldTransform"));
    }
}
BENCHMARK(BM_ReadSourceWorlds)->Unit(benchmark::kMicrosecond);

void BM_TransferPostureFrame(benchmark::State& state)
{
    SilenceStdout quiet;
    Pair pair = MakePair();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // Run once ahead of the loop, so the cost of the call with both flags true stays out of
        // the timings.
        pair.retargeter->TransferPosture(true, true);
    }
    int frame = 0;
    double longest = 0.0;
    for (auto _ : state) {
        std::scoped_lock lock(GlobalSceneMutex);
        // Started once the mutex is held, so waiting for it does not count as hold time.
        const auto start = std::chrono::steady_clock::now();
        Swing(pair, frame++);
        // The same writes and reads as BM_ReadSourceWorlds, so the gap between the two figures is
        // roughly what TransferPosture adds.
        for (SG::SGBaseNode* joint : pair.sourceJoints)
            benchmark::DoNotOptimize(joint->ValueOf<Math::Mat4x4>("WorldTransform"));
        benchmark::DoNotOptimize(pair.retargeter->TransferPosture(false, false));
        // The span covers the swing and the reads as well as the transfer.
        longest = std::max(longest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest_hold_us"] = longest;
}
BENCHMARK(BM_TransferPostureFrame)->Unit(benchmark::kMicrosecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
