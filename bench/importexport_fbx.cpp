// Import through the FBX loader: a skinned FBX of about 100k vertices, as ASCII text and as a binary
// file, imported into the scene graph, each beside a raw assimp read of the same file with the kit
// reader's settings (the loader's own read is part of its figure, so the ratio is what the kit and
// the conversion add).
#include "importexport/fbx/FBXLoader.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/importexport/FbxFileWriter.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <QTemporaryDir>

#include <cstdlib>

#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"

namespace {
using namespace TAVO;

constexpr unsigned QuadsAcross = 20000; // 20,001 × 5 = 100,005 vertices, 80,000 quads

struct CharacterFile {
    explicit CharacterFile(const char* format)
    {
        path = folder.filePath("character.fbx").toStdString();
        written = Testing::WriteSkinnedCharacter(path, format, QuadsAcross);
    }
    QTemporaryDir folder;
    std::string path;
    bool written = false;
};

// "fbxa": assimp's ASCII text; "fbx": the same text rewritten as binary.
const CharacterFile& Character(bool binary)
{
    static const CharacterFile ascii("fbxa");
    static const CharacterFile rewritten("fbx");
    return binary ? rewritten : ascii;
}

void BM_ImportSkinnedFbx100k(benchmark::State& state, bool binary)
{
    if (!Character(binary).written) {
        state.SkipWithError("the FBX file could not be written");
        return;
    }
    spdlog::set_level(std::getenv("POSEWRIGHT_BENCH_LOG") ? spdlog::level::warn : spdlog::level::off);
    ImportExport::FBXLoader loader;
    loader.SetFileName(Character(binary).path);
    loader.SetImportParams(true, true, true, true, 1.0);
    for (auto _ : state) {
        state.PauseTiming();
        SG::SceneGraph::NewScene();
        SilenceStdout silence;
        state.ResumeTiming();
        loader.Load();
    }
    SG::SceneGraph::NewScene();
    spdlog::set_level(spdlog::level::info);
}
BENCHMARK_CAPTURE(BM_ImportSkinnedFbx100k, ascii, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ImportSkinnedFbx100k, binary, true)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: assimp alone reading the same file as the kit's reader does.
void BM_RawAssimpReadSkinnedFbx100k(benchmark::State& state, bool binary)
{
    for (auto _ : state) {
        Assimp::Importer importer;
        importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
        const aiScene* scene = importer.ReadFile(Character(binary).path, aiProcess_JoinIdenticalVertices);
        if (!scene || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumVertices != (QuadsAcross + 1) * 5)
            state.SkipWithError("the character was not read");
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK_CAPTURE(BM_RawAssimpReadSkinnedFbx100k, ascii, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_RawAssimpReadSkinnedFbx100k, binary, true)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
