// Cost of the task pool's batches: per-task overhead on trivial work, and a
// nested run shaped like the multi-core solver (layers launching candidates).
#include "core/tasks/TaskPool.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numeric>

using TAVO::Tasks::TaskPool;

namespace {

double Work(int i, int amount)
{
    double x = i;
    for (int k = 0; k < amount; ++k)
        x = std::sin(x) + 1.0;
    return x;
}

} // namespace

// Trivial tasks: time per RunInBatches call of range(0) tasks on the process pool.
static void RunInBatchesTrivial(benchmark::State& state)
{
    auto& pool = TaskPool::Instance();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(pool.RunInBatches(count, [](int i) { return i; }));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(RunInBatchesTrivial)->Arg(8)->Arg(64)->Arg(512)->UseRealTime();

// 64 tasks of about 20 µs each: batches against a plain loop on one thread.
static void RunInBatchesWork(benchmark::State& state)
{
    auto& pool = TaskPool::Instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(pool.RunInBatches(64, [](int i) { return Work(i, 1000); }));
}
BENCHMARK(RunInBatchesWork)->UseRealTime();

static void SerialLoopWork(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < 64; ++i)
            benchmark::DoNotOptimize(Work(i, 1000));
}
BENCHMARK(SerialLoopWork)->UseRealTime();

// 16 outer tasks each running 16 inner tasks of about 2 µs.
static void NestedBatches(benchmark::State& state)
{
    auto& pool = TaskPool::Instance();
    for (auto _ : state) {
        auto outer = pool.RunInBatches(16, [&](int i) {
            auto inner = pool.RunInBatches(16, [i](int j) { return Work(i + j, 100); });
            return std::accumulate(inner.begin(), inner.end(), 0.0);
        });
        benchmark::DoNotOptimize(outer);
    }
}
BENCHMARK(NestedBatches)->UseRealTime();

POSEWRIGHT_BENCHMARK_MAIN();
