// Import through the FBX loader: a skinned FBX of about 100k vertices, as ASCII text and as a binary
// file, imported into the scene graph, each beside the kit reader's parse alone (records and kit
// scene) and a raw assimp read of the same file (the goal: the whole import within 2× assimp's read).
#include "importexport/fbx/FBXLoader.h"
#include "importexport/fbxkit/FbxDocument.h"
#include "importexport/fbxkit/FbxKit.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/importexport/FbxFileWriter.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <QFile>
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

// The kit's own reader alone: the file's records parsed and the kit scene built from them.
void BM_KitParseSkinnedFbx100k(benchmark::State& state, bool binary)
{
    QFile file(QString::fromStdString(Character(binary).path));
    if (!Character(binary).written || !file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the FBX file could not be written");
        return;
    }
    const QByteArray bytes = file.readAll();
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    for (auto _ : state) {
        auto document = FbxKit::IsFbxBinary(view) ? FbxKit::ParseFbxBinary(view) : FbxKit::ParseFbxAscii(view);
        FbxKit::Scene scene("bench");
        if (!document || !FbxKit::BuildScene(*document, scene, nullptr) || scene.GetGeometries().size() != 1 ||
            scene.GetGeometries()[0]->GetControlPointsCount() != static_cast<int>((QuadsAcross + 1) * 5))
            state.SkipWithError("the character was not read");
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK_CAPTURE(BM_KitParseSkinnedFbx100k, ascii, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_KitParseSkinnedFbx100k, binary, true)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: assimp alone reading the same file (the way the asset-import loader reads FBX).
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
