// Cost of the task pool's batches: per-task overhead on trivial work, small independent items
// run on their launcher against the same items offered to the pool (wall and CPU time), the CPU
// time an idle pool takes between batches, and a nested run shaped like the multi-core solver
// (layers launching candidates).
#include "core/tasks/TaskPool.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <numeric>
#include <thread>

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

// The process's CPU time, all threads (the pool's included), in seconds.
static double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// 64 items of about a microsecond in batches, the items said to wait for each other (offered to
// the pool's threads, arg 0) or independent (run on the launcher once their cost is known, arg
// 1), with a pause of 100 µs between calls as in a drag: wall time per call, and the process's
// CPU time against the wall time, which the pool's woken and spinning threads raise above 1.
static void RunInBatchesSmallItemsCpu(benchmark::State& state)
{
    using TAVO::Tasks::BatchItems;
    auto& pool = TaskPool::Instance();
    const BatchItems items = state.range(0) == 0 ? BatchItems::MayWaitForEachOther : BatchItems::Independent;
    double busy = 0.0;
    const double cpuStart = ProcessCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(pool.RunInBatches(64, [](int i) { return Work(i, 50); }, items));
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The rest of a drag step, on this thread only.
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100); std::chrono::steady_clock::now() < until;) {
        }
    }
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    state.counters["batches us/call"] = 1e6 * busy / static_cast<double>(state.iterations());
    state.counters["CPU/wall"] = wall > 0.0 ? cpu / wall : 0.0;
    state.SetLabel(state.range(0) == 0 ? "may wait for each other" : "independent");
}
BENCHMARK(RunInBatchesSmallItemsCpu)->Arg(0)->Arg(1)->UseRealTime();

// A batch offered to every thread of an 8-thread pool, then the launcher sleeps range(0) ms as
// between the frames of a drag: the process's CPU time while it sleeps, against that sleep. The
// pool's threads finish the batch, linger a moment after it closes, then sleep: the CPU time per
// sleep stays the same for a longer sleep, and a thread spinning with no batch open would add a
// CPU/wall near 1.
static void IdlePoolCpu(benchmark::State& state)
{
    TaskPool pool(8);
    double idleCpu = 0.0, idleWall = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pool.RunInBatches(8, [](int i) { return Work(i, 2000); }));
        const double cpuStart = ProcessCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        idleCpu += ProcessCpuSeconds() - cpuStart;
        idleWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    state.counters["idle CPU/wall"] = idleWall > 0.0 ? idleCpu / idleWall : 0.0;
    state.counters["idle CPU us/sleep"] = 1e6 * idleCpu / static_cast<double>(state.iterations());
}
BENCHMARK(IdlePoolCpu)->ArgName("sleep ms")->Arg(2)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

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
