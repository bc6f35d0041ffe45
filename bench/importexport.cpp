// Import through assimp: a skinned glTF of about 100k vertices imported into the scene graph (with the
// time the scene mutex is held), beside a raw assimp read of the same file with the same flags.
#include "importexport/assimp/AssimpLoader.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/importexport/GltfWriter.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>

#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"

namespace {
using namespace TAVO;
using Testing::GltfWriter;

constexpr int Columns = 320;
constexpr int Rows = 313; // 100,160 vertices
constexpr int JointCount = 16;

// A grid skinned to a chain of joints: each vertex weighted by the two joints nearest its row.
QByteArray SkinnedGrid()
{
    GltfWriter gltf;
    std::vector<int> joints;
    for (int j = 0; j < JointCount; ++j) {
        joints.push_back(gltf.AddNode({{"name", QString("Joint%1").arg(j)},
                                       {"translation", QJsonArray{0.0, j == 0 ? 0.0 : 1.0, 0.0}}}));
        if (j > 0)
            gltf.AddChild(joints[static_cast<std::size_t>(j - 1)], joints.back());
    }
    const int body = gltf.AddNode({{"name", "Body"}, {"mesh", 0}, {"skin", 0}});
    const int armature = gltf.AddNode({{"name", "Armature"}});
    gltf.AddChild(armature, joints.front());
    gltf.AddChild(armature, body);
    gltf.SetSceneNodes({armature});

    std::vector<float> positions, normals, weights;
    std::vector<unsigned short> jointIndices;
    for (int r = 0; r < Rows; ++r) {
        const double along = static_cast<double>(r) / (Rows - 1) * (JointCount - 1);
        const int lower = std::min(static_cast<int>(along), JointCount - 2);
        const float upperWeight = static_cast<float>(along - lower);
        for (int c = 0; c < Columns; ++c) {
            positions.insert(positions.end(), {static_cast<float>(c) / Columns, static_cast<float>(along), 0.0f});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            jointIndices.insert(jointIndices.end(), {static_cast<unsigned short>(lower), static_cast<unsigned short>(lower + 1), 0, 0});
            weights.insert(weights.end(), {1.0f - upperWeight, upperWeight, 0.0f, 0.0f});
        }
    }
    std::vector<unsigned> indices;
    for (int r = 0; r + 1 < Rows; ++r) {
        for (int c = 0; c + 1 < Columns; ++c) {
            const unsigned a = static_cast<unsigned>(r * Columns + c);
            const unsigned b = a + Columns;
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    const int position = gltf.AddFloats(positions, "VEC3", true);
    const int normal = gltf.AddFloats(normals, "VEC3");
    const int joint = gltf.AddJoints(jointIndices);
    const int weight = gltf.AddFloats(weights, "VEC4");
    const int index = gltf.AddIndices(indices);
    gltf.AddMesh({{"name", "Grid"},
                  {"primitives", QJsonArray{QJsonObject{{"attributes", QJsonObject{{"POSITION", position},
                                                                                   {"NORMAL", normal},
                                                                                   {"JOINTS_0", joint},
                                                                                   {"WEIGHTS_0", weight}}},
                                                        {"indices", index}}}}});
    std::vector<float> inverseBinds;
    QJsonArray skinJoints;
    for (int j = 0; j < JointCount; ++j) {
        inverseBinds.insert(inverseBinds.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, static_cast<float>(-j), 0, 1});
        skinJoints.append(joints[static_cast<std::size_t>(j)]);
    }
    gltf.AddSkin({{"joints", skinJoints}, {"inverseBindMatrices", gltf.AddFloats(inverseBinds, "MAT4")}});
    return gltf.Glb();
}

struct GridFile {
    GridFile()
    {
        path = folder.filePath("grid.glb").toStdString();
        Testing::WriteFile(path, SkinnedGrid());
    }
    QTemporaryDir folder;
    std::string path;
};

const GridFile& Grid()
{
    static const GridFile file;
    return file;
}

void BM_ImportSkinnedGltf100k(benchmark::State& state)
{
    spdlog::set_level(std::getenv("POSEWRIGHT_BENCH_LOG") ? spdlog::level::warn : spdlog::level::off);
    ImportExport::AssimpLoader loader;
    loader.SetFileName(Grid().path);
    loader.SetImportParams(true, true, true, true, false, false, 1.0);
    double holdMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        SG::SceneGraph::NewScene();
        SilenceStdout silence;
        state.ResumeTiming();
        loader.Load();
        holdMs += loader.GetLastSceneHoldMs();
    }
    state.counters["mutex_hold_ms"] = benchmark::Counter(holdMs / static_cast<double>(state.iterations()));
    SG::SceneGraph::NewScene();
    spdlog::set_level(spdlog::level::info);
}
BENCHMARK(BM_ImportSkinnedGltf100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reference: assimp alone reading the same file with the loader's flags.
void BM_RawAssimpReadSkinnedGltf100k(benchmark::State& state)
{
    const unsigned flags = ImportExport::AssimpLoader::PostProcessFlags(false);
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(Grid().path, flags);
        if (!scene || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumVertices != Columns * Rows)
            state.SkipWithError("the grid was not read");
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_RawAssimpReadSkinnedGltf100k)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
