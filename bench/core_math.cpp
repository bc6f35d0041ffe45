#include "core/Globals.h"

#include <benchmark/benchmark.h>

static void HardwareThreadCountRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TAVO::HardwareThreadCount);
}
BENCHMARK(HardwareThreadCountRead);

BENCHMARK_MAIN();
