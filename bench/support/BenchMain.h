#pragma once
// The entry point of every benchmark executable: registers the node kinds and hooks of all libraries
// (the benchmarks link them all) before any benchmark runs, so before the first SceneGraph::GetInstance.
#include <benchmark/benchmark.h>

namespace TAVO::Bench {

// Registers every library after the scene graph (IK, retargeting, skinning).
void RegisterAllLibraries();

// Google Benchmark's own steps of a main: parse the arguments, run, shut down. 1 on an unknown argument.
inline int RunBenchmarks(int& argc, char** argv)
{
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}

} // namespace TAVO::Bench

#define POSEWRIGHT_BENCHMARK_MAIN()                                        \
    int main(int argc, char** argv)                                        \
    {                                                                      \
        TAVO::Bench::RegisterAllLibraries();                               \
        return TAVO::Bench::RunBenchmarks(argc, argv);                     \
    }                                                                      \
    int main(int, char**)
