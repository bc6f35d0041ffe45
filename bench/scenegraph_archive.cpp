// In-memory archives behind undo and redo: a large mesh attribute through SerializeToString and
// back, and the object archive of a character-sized skeleton. Throughput in archive bytes per second.
#include "core/archive/ObjectRegistry.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "tests/support/SkeletonFixtures.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

namespace {
using namespace TAVO;

// Setup sizes shared by the benchmarks below. Vertex indices are stored as float positions, and
// 99,999 is far below 2^24, so each index converts exactly and no two vertices get the same
// position.
constexpr int kVertexCount = 100000;
constexpr int kJointCount = 150;

std::unique_ptr<SG::SGAttribute<SceneObj::VertexInfo>> MakeVertexAttribute()
{
    SceneObj::VertexInfo vertices(kVertexCount);
    for (int i = 0; i < kVertexCount; ++i) {
        vertices[i].position[0] = static_cast<float>(i);
        vertices[i].jointWeights[0] = 1.0f;
    }
    // No node is passed, so the attribute is measured on its own, outside the scene graph.
    return std::make_unique<SG::SGAttribute<SceneObj::VertexInfo>>("VertexInfos", SG::Output, SG::FromInputs,
                                                                     nullptr, true, vertices);
}

void BM_SerializeVertexInfoAttribute(benchmark::State& state)
{
    auto attribute = MakeVertexAttribute();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string archive = attribute->SerializeToString();
        // The attribute does not change between passes, so the size from the last pass stands for
        // all of them.
        bytes = archive.size();
        benchmark::DoNotOptimize(archive.data());
    }
    // Widened to a signed 64-bit value before multiplying: a 5 MB archive over 10 iterations
    // counts as 50 MB, from which the library derives the rate.
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_SerializeVertexInfoAttribute)->Unit(benchmark::kMillisecond);

void BM_DeserializeVertexInfoAttribute(benchmark::State& state)
{
    auto attribute = MakeVertexAttribute();
    // Made once, ahead of the timed loop. The attribute then reads back its own archive, so every
    // pass starts from the same state.
    const std::string archive = attribute->SerializeToString();
    for (auto _ : state)
        attribute->DeserializeFromString(archive);
    state.SetBytesProcessed(static_cast<int64_t>(archive.size()) * state.iterations());
}
BENCHMARK(BM_DeserializeVertexInfoAttribute)->Unit(benchmark::kMillisecond);

void BM_SaveSkeletonArchive(benchmark::State& state)
{
    Testing::JointTree tree = Testing::BuildBranchingSkeleton(kJointCount);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string archive = Persist::SaveObjectArchive(tree.skel);
        bytes = archive.size();
        benchmark::DoNotOptimize(archive.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    // A plain counter, not a rate: the size of one archive, to be read beside the throughput.
    state.counters["archive_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveSkeletonArchive)->Unit(benchmark::kMicrosecond);

void BM_LoadSkeletonArchive(benchmark::State& state)
{
    Testing::JointTree tree = Testing::BuildBranchingSkeleton(kJointCount);
    const std::string archive = Persist::SaveObjectArchive(tree.skel);
    for (auto _ : state) {
        // Whatever loaded owns is released at the end of the loop body, so the figure includes
        // tearing the skeleton down as well as building it.
        auto loaded = Persist::LoadObjectArchive(archive);
        benchmark::DoNotOptimize(loaded.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(archive.size()) * state.iterations());
}
BENCHMARK(BM_LoadSkeletonArchive)->Unit(benchmark::kMicrosecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
