// Key reduction: one curve's reduction, the curve job over many curves, the pose job's cost fill
// (processor and OpenCL) and key choice, each beside a plain error-bounded greedy pass over the same
// samples (keep a key where the line from the last kept key misses a sample by more than the bound),
// and the key choice at n = 12 beside the exhaustive search it must equal.
#include "app/central/UnbakeCommands.h"
#include "ik/unbake/UnbakeKeys.h"
#include "core/Globals.h"
#include "core/curves/KeyReduction.h"
#include "core/objectmodel/NodeType.h"
#include "ik/opencl/CLLibrary.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "support/BenchMain.h"
#include "support/SceneFixtures.h"

#include <sys/resource.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <random>

using namespace TAVO;
using Common::Utils::FrameTable;

namespace {

// Keeps a key where the straight line from the last kept key to a candidate end misses a sample
// between them by more than bound; miss(a, b, i) is that deviation at sample i.
std::vector<int> GreedyKeys(int n, const std::function<double(int, int, int)>& miss, double bound)
{
    // The first sample is always kept. Ends start at 2 because a span of one step has no sample
    // inside it to miss.
    std::vector<int> keys{0};
    int last = 0;
    for (int end = 2; end < n; ++end)
        for (int i = last + 1; i < end; ++i)
            if (miss(last, end, i) > bound) {
                // The span to end - 1 passed in the previous round or has no inner sample, so it
                // is the furthest end known to hold the bound. The outer loop then goes on at end
                // + 1, measured from the new key.
                keys.push_back(end - 1);
                last = end - 1;
                break;
            }
    // A key set in the loop is at most n - 2, so for two samples or more the closing key is never
    // a duplicate.
    keys.push_back(n - 1);
    return keys;
}

double LineMiss(const std::vector<double>& v, int a, int b, int i)
{
    // Needs a < b, which GreedyKeys ensures by asking only for samples strictly between the two.
    // With a = 0, b = 4, i = 1 and values 0 and 8 at the ends, s is 0.25 and the line gives 2, so
    // a sample of 2.5 misses by 0.5.
    const double s = double(i - a) / double(b - a);
    return std::abs(v[i] - (v[a] + s * (v[b] - v[a])));
}

Math::CPs<double> NoisySine(int keys, int seed)
{
    // The seed changes the sine's last two arguments as well as the noise, so curves differ from
    // one another, yet the same seed gives the same curve to a job and to its greedy counterpart.
    Math::CPs<double> baked = Testing::SineKeys(0, keys - 1, 1, 10.0, 0.05 + 0.001 * seed, 0.1 * seed);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.02);
    // One noise draw per key goes to the value and both handles, which keeps the handles level
    // with their key.
    for (auto& k : baked.cps)
        k.value = k.tanIn = k.tanOut = k.value + noise(rng);
    return baked;
}

std::vector<double> Values(const Math::CPs<double>& keys)
{
    std::vector<double> v;
    for (const auto& k : keys.cps)
        v.push_back(k.value);
    return v;
}

void ReduceKeysInRange2000(benchmark::State& state)
{
    // Keys 0 to 1999 at step 1, so the range passed below covers the whole curve.
    const Math::CPs<double> keys = NoisySine(2000, 1);
    std::size_t kept = 0;
    for (auto _ : state) {
        auto reduced = Animation::ReduceKeysInRange(keys, 0.0f, 1999.0f, 0.4f);
        kept = reduced.size();
        benchmark::DoNotOptimize(reduced);
    }
    state.counters["keys"] = double(kept);
}

void GreedyCurve2000(benchmark::State& state)
{
    // Same key count and seed as ReduceKeysInRange2000, so both key counters describe the same
    // samples. The values are extracted before the timed loop.
    const std::vector<double> v = Values(NoisySine(2000, 1));
    std::size_t kept = 0;
    for (auto _ : state) {
        auto keys = GreedyKeys(int(v.size()), [&](int a, int b, int i) { return LineMiss(v, a, b, i); }, 0.1);
        kept = keys.size();
        benchmark::DoNotOptimize(keys);
    }
    state.counters["keys"] = double(kept);
}

// count curve nodes in the scene with the ghost range [0, end] and timeline step 1, and their baked keys.
struct BakedScene {
    // Parallel lists: baked[c] holds the keys that Restore writes to the node curves[c].
    std::vector<std::string> curves;
    std::vector<Math::CPs<double>> baked;

    // Sets up the nodes but does not write the baked keys to them, so Restore must run before the
    // first job. The lock is held to the end of the constructor and is not recursive, so the
    // caller must not hold it.
    BakedScene(int count, int keys, double end, const std::function<const char*(int)>& name)
    {
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
        settings->SetValueOf("GhostStart", 0.0);
        settings->SetValueOf("GhostEnd", end);
        graph.GetSGNode(graph.GetDefaultTimeline())->SetValueOf("Snapping", 1.0);
        for (int c = 0; c < count; ++c) {
            // Many nodes are asked for under the same name, so the string CreateNode returns, not
            // name(c), is kept for later look-ups.
            curves.push_back(graph.CreateNode(ToInt(NodeType::InterpBezierAC), name(c), true));
            baked.push_back(NoisySine(keys, c));
        }
    }
    // Removes the nodes under the lock, so that the next scene does not add to this one's.
    ~BakedScene()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (const std::string& c : curves)
            SG::SceneGraph::GetInstance()->DeleteNode(c, false);
    }
    // Puts the full baked keys back. Without it a second iteration would reduce curves that are
    // already reduced. Takes the scene lock itself.
    void Restore()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (std::size_t c = 0; c < curves.size(); ++c)
            SG::SceneGraph::GetInstance()->GetSGNode(curves[c])->SetValueOf("ControlPoints", baked[c]);
    }
};

// 60 curve nodes of 500 baked keys in the scene, reduced by the curve job's body.
void CurveJob60x500(benchmark::State& state)
{
    BakedScene scene(60, 500, 499.0, [](int) { return "RotX"; });
    for (auto _ : state) {
        // Restoring is kept out of the figure, and its lock is released before the job starts.
        state.PauseTiming();
        scene.Restore();
        state.ResumeTiming();
        Central::Unbake::ReduceCurves(scene.curves, 0.4f);
    }
    state.counters["hold_ms"] = Central::Unbake::LongestSceneHoldMs();
}

void GreedyCurves60x500(benchmark::State& state)
{
    // Seeds 0 to 59 at 500 keys are the curves BakedScene makes for CurveJob60x500, here as plain
    // vectors with no scene access in the timing.
    std::vector<std::vector<double>> values;
    for (int c = 0; c < 60; ++c)
        values.push_back(Values(NoisySine(500, c)));
    for (auto _ : state)
        for (const std::vector<double>& v : values) {
            auto keys = GreedyKeys(int(v.size()), [&](int a, int b, int i) { return LineMiss(v, a, b, i); }, 0.1);
            benchmark::DoNotOptimize(keys);
        }
}

// A pose table of n frames of D = 90 channels: smooth motion with a few sharp turns.
FrameTable Poses(int n)
{
    // The factor 1 + d % 7 spreads the channels over seven speeds. The integer division f / 37
    // makes blocks of 37 frames, and a channel jumps by 3 for one block in eleven: channel 0 in
    // frames 0 to 36 and again from 407, channel 10 in frames 37 to 73.
    FrameTable frames(n, std::vector<double>(90));
    for (int f = 0; f < n; ++f)
        for (int d = 0; d < 90; ++d)
            frames[f][d] = 20 * std::sin(0.03 * f * (1 + d % 7) + d) + ((f / 37 + d) % 11 == 0 ? 3.0 : 0.0);
    return frames;
}

double PeakMegabytes()
{
    // Linux reports ru_maxrss in kilobytes. It is the high-water mark of the whole process and
    // never falls, so a figure also includes the peak of benchmarks run earlier.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double TableMegabytes(int n, int m)
{
    // Computed from the sizes, not measured: n * n entries of 8 bytes, m * n of 4 and two rows of
    // n at 8. For n = 1000 and m = 600 that is 8 + 2.4 + 0.016 = 10.416 MB.
    return (double(n) * n * 8 + double(m) * n * 4 + 2.0 * n * 8) / 1e6;
}

void UnbakeKeysCPU(benchmark::State& state)
{
    FrameTable frames = Poses(int(state.range(0)));
    // The key budget is 60 percent of the frames, cut to a whole number: 120 keys for 200 frames.
    const int m = int(float(frames.size()) * 0.6f);
    for (auto _ : state)
        benchmark::DoNotOptimize(Common::Utils::FindUnbakeKeys(frames, m));
    state.counters["tables_MB"] = TableMegabytes(int(frames.size()), m);
    state.counters["peak_MB"] = PeakMegabytes();
}

void UnbakeKeysOpenCL(benchmark::State& state)
{
    const IKSolver::CL::FunctionTable* cl = IKSolver::CL::Library();
    // A machine without OpenCL gets a skipped benchmark, and the rest of the run goes on.
    if (!cl) {
        state.SkipWithError("no OpenCL runtime");
        return;
    }
    FrameTable frames = Poses(int(state.range(0)));
    const int m = int(float(frames.size()) * 0.6f);
    for (auto _ : state) {
        auto result = Common::Utils::FindUnbakeKeysWithOpenCL(cl, frames, m);
        // A failed run is reported as an error instead of a time. SkipWithError does not leave the
        // loop by itself, hence the return.
        if (result.openclFailed) {
            state.SkipWithError(result.failure.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    // Adds 12 bytes for each pair i <= j to the processor's tables: 1000 frames have 500500 pairs,
    // about 6 MB more.
    state.counters["tables_MB"] = TableMegabytes(int(frames.size()), m) + double(frames.size()) * (frames.size() + 1) / 2 * 12 / 1e6;
    state.counters["peak_MB"] = PeakMegabytes();
}

// The key choice alone, over a cost table filled before.
void UnbakeSelection(benchmark::State& state)
{
    const int n = int(state.range(0));
    FrameTable frames = Poses(n);
    const FrameTable v = Common::Utils::ComputeFrameDerivatives(frames);
    // Row i, column j sits at i * n + j. Only j >= i is filled below, so segments that run
    // backwards keep an infinite cost.
    std::vector<double> costs(std::size_t(n) * n, std::numeric_limits<double>::infinity());
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j)
            costs[std::size_t(i) * n + j] = Common::Utils::HermiteSegmentError(frames, v, i, j);
    const int m = int(float(n) * 0.6f);
    for (auto _ : state)
        benchmark::DoNotOptimize(Common::Utils::SelectUnbakeKeys(costs, n, m));
}

void GreedyFrames(benchmark::State& state)
{
    const FrameTable frames = Poses(int(state.range(0)));
    // A pose misses by its worst channel, so a single channel off by more than 0.5 forces a key
    // for the whole pose.
    const auto miss = [&](int a, int b, int i) {
        double worst = 0;
        const double s = double(i - a) / double(b - a);
        for (std::size_t d = 0; d < frames[i].size(); ++d)
            worst = std::max(worst, std::abs(frames[i][d] - (frames[a][d] + s * (frames[b][d] - frames[a][d]))));
        return worst;
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(GreedyKeys(int(frames.size()), miss, 0.5));
}

// The whole pose job over 90 curve nodes baked at n frames: sampling under the lock, the key
// choice on the processor, the rebuild.
void PoseJob(benchmark::State& state)
{
    const int n = int(state.range(0));
    // Of every nine curves three are named TransX and six RotX, which makes 30 and 60 of the 90.
    BakedScene scene(90, n + 1, double(n + 1), [](int c) { return c % 9 < 3 ? "TransX" : "RotX"; });
    for (auto _ : state) {
        state.PauseTiming();
        scene.Restore();
        state.ResumeTiming();
        Central::Unbake::ReducePoses(scene.curves, 0.6f, false);
    }
    state.counters["hold_ms"] = Central::Unbake::LongestSceneHoldMs();
    state.counters["peak_MB"] = PeakMegabytes();
}

// One table for both benchmarks at n = 12, so that they solve the same problem.
FrameTable Twelve()
{
    FrameTable frames = Poses(12);
    return frames;
}

void UnbakeKeysAt12(benchmark::State& state)
{
    FrameTable frames = Twelve();
    // Seven keys is the count that BruteForceAt12 enumerates: both ends and five frames between
    // them.
    for (auto _ : state)
        benchmark::DoNotOptimize(Common::Utils::FindUnbakeKeys(frames, 7));
}

void BruteForceAt12(benchmark::State& state)
{
    FrameTable frames = Twelve();
    for (auto _ : state) {
        const FrameTable v = Common::Utils::ComputeFrameDerivatives(frames);
        double best = std::numeric_limits<double>::infinity();
        std::vector<int> keys{0};
        // Extends keys with frames from next onwards, so each choice is visited once, in ascending
        // order. Choosing 5 of the 10 inner frames gives 252 choices of six segments each. It is a
        // std::function because the lambda has to call itself.
        std::function<void(int)> walk = [&](int next) {
            // Frame 0 and five inner frames are in place. The last frame is added for the sum only
            // and taken off again, so the caller finds keys as it left it.
            if (keys.size() == 6) {
                keys.push_back(11);
                double sum = 0;
                for (std::size_t q = 0; q + 1 < keys.size(); ++q)
                    sum += Common::Utils::HermiteSegmentError(frames, v, keys[q], keys[q + 1]);
                best = std::min(best, sum);
                keys.pop_back();
                return;
            }
            // A branch with too few frames left, such as 0 then 10, runs out here without reaching
            // a sum.
            for (int f = next; f < 11; ++f) {
                keys.push_back(f);
                walk(f + 1);
                keys.pop_back();
            }
        };
        walk(1);
        benchmark::DoNotOptimize(best);
    }
}

} // namespace

BENCHMARK(ReduceKeysInRange2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(GreedyCurve2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(CurveJob60x500)->Unit(benchmark::kMillisecond);
BENCHMARK(GreedyCurves60x500)->Unit(benchmark::kMillisecond);
// Each Arg becomes state.range(0). One iteration per size keeps the large tables affordable, so
// these times are single runs, not averages.
BENCHMARK(UnbakeKeysCPU)->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(UnbakeKeysOpenCL)->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(UnbakeSelection)->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(GreedyFrames)->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(PoseJob)->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(UnbakeKeysAt12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BruteForceAt12)->Unit(benchmark::kMicrosecond);

POSEWRIGHT_BENCHMARK_MAIN();
