#pragma once
// The entry point of every benchmark executable: registers the node kinds and hooks of all libraries
// (the benchmarks link them all) before any benchmark runs, so before the first SceneGraph::GetInstance.
#include <benchmark/benchmark.h>

namespace TAVO::Bench {

// Registers every library after the scene graph (IK, retargeting, skinning).
void RegisterAllLibraries();

} // namespace TAVO::Bench

#define POSEWRIGHT_BENCHMARK_MAIN()                                        \
    int main(int argc, char** argv)                                        \
    {                                                                      \
        TAVO::Bench::RegisterAllLibraries();                               \
        ::benchmark::Initialize(&argc, argv);                              \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv))          \
            return 1;                                                      \
        ::benchmark::RunSpecifiedBenchmarks();                             \
        ::benchmark::Shutdown();                                           \
        return 0;                                                          \
    }                                                                      \
    int main(int, char**)
