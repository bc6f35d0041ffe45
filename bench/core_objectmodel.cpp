// One IK step's worth of skeleton traffic: read the DOF vector, write it back, walk the
// world matrices. Allocations are counted with a replaced global operator new.
#include "core/objectmodel/skeleton/Skel.h"
#include "tests/support/SkeletonFixtures.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> AllocationCount{0};

} // namespace

void* operator new(std::size_t size)
{
    AllocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

static void SkeletonPostureStep(benchmark::State& state)
{
    auto tree = TAVO::Testing::BuildBranchingSkeleton(static_cast<int>(state.range(0)));
    // Every fourth joint carries translation DOFs as well.
    for (size_t i = 3; i < tree.joints.size(); i += 4)
        tree.joints[i]->SetAnatomicalType(2);
    auto& skel = *tree.skel;

    const long long before = AllocationCount.load();
    for (auto _ : state) {
        TAVO::Math::MatMxN dofs = skel.GetDOFVector();
        skel.SetPosture(dofs);
        skel.UpdateWorldTransforms();
        benchmark::DoNotOptimize(dofs.data);
    }
    const long long allocations = AllocationCount.load() - before;
    state.counters["joints"] = static_cast<double>(skel.GetJoints().size());
    state.counters["dofs"] = skel.GetDOFCount();
    state.counters["allocs/step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(SkeletonPostureStep)->Arg(60)->Arg(150)->Unit(benchmark::kMicrosecond);

POSEWRIGHT_BENCHMARK_MAIN();
