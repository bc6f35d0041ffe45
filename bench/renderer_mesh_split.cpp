// Splitting a mesh into material parts: a 100k-vertex grid of quads (the character fixture's
// vertices) whose left and right halves use two materials, so the column between them lands in both
// parts; beside a plain copy of the lists the split reads (its reference, in the same run).
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "renderer/objects/MeshSplitting.h"
#include "tests/support/SceneFixtures.h"

#include <benchmark/benchmark.h>

namespace {

using namespace TAVO;

constexpr int VertexCount = 100000;
constexpr int Columns = 100; // the fixture lays its vertices out 100 to a row

struct GridMesh {
    SceneObj::VertexInfo vertices;
    SceneObj::PrimitiveInfo polygons;
    SceneObj::WeightInfo weights;
};

const GridMesh& Grid()
{
    static const GridMesh grid = [] {
        const Testing::CharacterScene character = Testing::BuildCharacter(150, VertexCount, 2);
        GridMesh g;
        g.vertices = character.mesh->GetVertexInfos();
        g.weights = character.mesh->GetWeightInfos();
        for (int r = 0; r + 1 < VertexCount / Columns; ++r)
            for (int c = 0; c + 1 < Columns; ++c) {
                const int i = r * Columns + c;
                const int material = c < Columns / 2 ? 0 : 1;
                g.polygons.push_back({"Material" + std::to_string(material), "", material,
                                      {i, i + 1, i + Columns + 1, i + Columns}});
            }
        return g;
    }();
    return grid;
}

void BM_CopyMeshLists100k(benchmark::State& state)
{
    const GridMesh& grid = Grid();
    for (auto _ : state) {
        SceneObj::VertexInfo vertices = grid.vertices;
        SceneObj::PrimitiveInfo polygons = grid.polygons;
        SceneObj::WeightInfo weights = grid.weights;
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(polygons.data());
        benchmark::DoNotOptimize(weights.data());
    }
}

void BM_SplitMesh100kTwoMaterials(benchmark::State& state)
{
    const GridMesh& grid = Grid();
    SilenceStdout silence;
    std::size_t partVertices = 0;
    for (auto _ : state) {
        const auto parts = Renderer::SplitMesh(grid.vertices, grid.polygons, grid.weights);
        partVertices = parts[0].vertices.size() + parts[1].vertices.size();
        benchmark::DoNotOptimize(parts.data());
    }
    state.counters["part_vertices"] = static_cast<double>(partVertices);
}

// The reference first, so both figures of the pair come from the same stretch of the run.
BENCHMARK(BM_CopyMeshLists100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitMesh100kTwoMaterials)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TAVO::Bench::RegisterAllLibraries();
    return TAVO::Bench::RunBenchmarks(argc, argv);
}
