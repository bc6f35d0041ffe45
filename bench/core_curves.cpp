// Curve evaluation, key simplification and the Euler-to-quaternion curve build.
#include "core/animation/Euler2QuatNode.h"
#include "core/curves/InterpBezierAC.h"
#include "core/curves/KeySimplification.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

using namespace TAVO::Math;
using TAVO::Animation::Euler2QuatNode;
using TAVO::Animation::InterpBezierAC;

namespace {

// Declared without a general body, so a curve of a value type that has no specialisation below
// fails to link. MakeCurve passes indices from -1 to keyCount, so a specialisation has to give a
// value just outside the key range too.
template <class T>
T ValueAt(int i);
template <>
double ValueAt<double>(int i) { return std::sin(i * 0.3) * 40.0; }
template <>
Vec3 ValueAt<Vec3>(int i) { return Vec3(std::sin(i * 0.3), std::cos(i * 0.2), i * 0.01); }
template <>
Quaternion ValueAt<Quaternion>(int i) { return Quaternion::FromEulerDegrees(i * 7.0, i * 3.0, i * -5.0); }

// Keys one frame apart with handles one fifth toward the neighbours, as the editor places them.
template <class T>
std::shared_ptr<InterpBezierAC<T>> MakeCurve(int keyCount)
{
    auto curve = std::make_shared<InterpBezierAC<T>>("bench");
    CPs<T> keys;
    for (int i = 0; i < keyCount; ++i) {
        ControlPoint<T> k;
        k.knot = i;
        k.knotTanIn = i - 0.2;
        k.knotTanOut = i + 0.2;
        k.value = ValueAt<T>(i);
        // Key 0 takes its incoming value from index -1 and the last key its outgoing value from
        // index keyCount, so the end keys need no special case.
        k.tanIn = ValueAt<T>(i - 1);
        k.tanOut = ValueAt<T>(i + 1);
        keys.cps.push_back(k);
    }
    curve->SetCPs(keys);
    return curve;
}

// Arguments: key count, interpolation type. Each iteration evaluates 1000 times spread over
// the curve with the time solver on.
template <class T>
void Evaluate(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    const auto type = static_cast<InterpolationType>(state.range(1));
    const auto curve = MakeCurve<T>(keyCount);
    std::vector<double> times;
    // The fixed seed gives the same 1000 times for a given key count, so the interpolation types
    // are compared on equal input.
    std::mt19937 rng(7);
    // Keeps the times between the first and the last knot: 10 keys have knots 0 to 9, and the
    // times fall in [0, 9).
    std::uniform_real_distribution<double> at(0.0, keyCount - 1.0);
    for (int i = 0; i < 1000; ++i)
        times.push_back(at(rng));
    for (auto _ : state)
        for (double t : times)
            benchmark::DoNotOptimize(curve->Evaluate(t, type, true));
    // One iteration is a pass over all the times, so the item rate is per single evaluation while
    // the reported time is per 1000.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(times.size()));
}

void EvaluateArgs(benchmark::internal::Benchmark* b)
{
    // Seven types by four key counts make 28 runs for each value type. The order {keys, type} has
    // to match range(0) and range(1) in Evaluate, which casts the second to InterpolationType.
    for (int type = 1; type <= 7; ++type)
        for (int keys : {10, 100, 1000, 10000})
            b->Args({keys, type});
    b->ArgNames({"keys", "type"});
}

void SimplifyKeysByRefitBench(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<Vec3> points;
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 0.05);
    for (int i = 0; i < n; ++i)
        points.emplace_back(std::sin(i * 0.05) + noise(rng), std::cos(i * 0.031), i * 0.01);
    for (auto _ : state) {
        // A new set for each pass keeps the indices of the previous one out; making and freeing it
        // is part of the timed work.
        std::set<int> out;
        SimplifyKeysByRefit(points.data(), n, out, 1.0, 1.0, 3);
        benchmark::DoNotOptimize(out);
    }
    // Complexity() at the registration fits the times against this value.
    state.SetComplexityN(n);
}

// One frame of 100 joints: every joint rebuilds its quaternion curve from its three angle
// curves (60 keys each) and evaluates it.
void BuildQuatCurve100Joints(benchmark::State& state)
{
    struct Joint {
        std::unique_ptr<Euler2QuatNode> node;
        std::shared_ptr<InterpBezierAC<double>> x, y, z;
    };
    std::vector<Joint> joints;
    for (int j = 0; j < 100; ++j) {
        // The three curves hold equal keys but are separate objects, so each joint reads its own
        // memory.
        Joint joint{std::make_unique<Euler2QuatNode>("joint"), MakeCurve<double>(60), MakeCurve<double>(60),
                    MakeCurve<double>(60)};
        joint.node->SetInterpolationType(E2QInterpolationType::Slerp);
        joints.push_back(std::move(joint));
    }
    double frame = 0.0;
    for (auto _ : state) {
        for (Joint& joint : joints)
            benchmark::DoNotOptimize(joint.node->BuildQuatCurve(joint.x, joint.y, joint.z, frame));
        // Runs 0, 0.5, 1 and so on up to 58, then starts again, which is 117 different frames. The
        // last key is at 59, so the frame stays inside the curves.
        frame = frame >= 58.0 ? 0.0 : frame + 0.5;
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

} // namespace

BENCHMARK(Evaluate<double>)->Apply(EvaluateArgs);
BENCHMARK(Evaluate<Vec3>)->Apply(EvaluateArgs);
BENCHMARK(Evaluate<Quaternion>)->Apply(EvaluateArgs);
BENCHMARK(SimplifyKeysByRefitBench)->Arg(500)->Arg(2000)->Arg(10000)->Complexity(benchmark::oN);
BENCHMARK(BuildQuatCurve100Joints);

POSEWRIGHT_BENCHMARK_MAIN();
