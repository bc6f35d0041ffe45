// glTF and FBX (ASCII and binary) export of a 100k-vertex skinned character with 1,000 frames of keyed
// animation (baked, so every frame is sampled), each beside its reference in the same run: the same
// number of bytes written as one file the same way (WriteFileAtomically). Counters: how long the
// export held GlobalSceneMutex for the animation step and in all (glTF), for the static copy and the
// animation step (FBX).
#include "importexport/fbx/FBXExporter.h"
#include "importexport/gltf/GLTFJsonExporter.h"
#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/SceneFixtures.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/utils/AtomicFileWrite.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <mutex>

#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"

namespace {
using namespace TAVO;

constexpr int VertexCount = 100000;
constexpr int JointCount = 32;
constexpr int LastFrame = 1000;

struct Scene {
    QTemporaryDir folder;
    std::string path;
    qint64 bytes = 0;
    qint64 fbxBytes[2] = {0, 0}; // ASCII, binary
};

// The character under its own scene, with a stack whose first layer keys every joint's translation
// and scale from frame 0 to 1,000 (a key every 10 frames).
Scene& Character()
{
    static Scene scene = [] {
        Scene s;
        s.path = s.folder.filePath("character.glb").toStdString();
        spdlog::set_level(spdlog::level::err);
        SilenceStdout silence;
        SG::SceneGraph::NewScene();
        Testing::CharacterScene character = Testing::BuildCharacter(JointCount, VertexCount, 1);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance(); // takes the lock itself
        std::lock_guard lock(GlobalSceneMutex);
        const std::string sceneUUID = graph.CreateNode(ToInt(NodeType::Scene), "Bench Scene", false);
        graph.ConnectByName(graph.GetRootUUID(), "Self", sceneUUID, "Parent", false);
        graph.SetCurrentScene(sceneUUID);
        double progress = 0;
        std::string text;
        graph.AddSGNodesFromBaseNodes(sceneUUID, character.Objects(), &progress, &text);
        // The builder names the bind joints; the graph keys them by UUID.
        SG::SGBaseNode* mesh = graph.GetSGNodeForBaseNode(character.mesh);
        auto bind = mesh->ValueOf<SceneObj::bindMatrices>("BindMatrices");
        for (std::size_t j = 0; j < bind.entries.size(); ++j)
            bind.entries[j].jointUUID = graph.GetSGNodeUUIDForBaseNode(character.skeleton.joints[j]);
        mesh->SetValueOf("BindMatrices", bind);
        const std::string stack = graph.CreateAnimStackWithBaseLayer("Take", sceneUUID);
        const std::string layer = graph.GetAnimLayerAt(stack, 0);
        int phase = 0;
        for (const auto& joint : character.skeleton.joints) {
            const std::string uuid = graph.GetSGNodeUUIDForBaseNode(joint);
            for (const char* channel : {"TransX", "TransY", "TransZ", "ScaleX"}) {
                const std::string curve = SG::CreateACForAttribute(uuid, channel, layer, true);
                graph.GetSGNode(curve)->SetValueOf("ControlPoints", Testing::SineKeys(0, LastFrame, 10, 1.0, 0.05, ++phase));
            }
        }
        return s;
    }();
    return scene;
}

void BM_ExportSkinnedCharacterGlb100k1000Frames(benchmark::State& state)
{
    Scene& scene = Character();
    ImportExport::GLTFJsonExporter exporter;
    exporter.SetExportParams(true, true, true, true, false, false, false, 1.0);
    exporter.SetExportFilename(scene.path);
    double animationHold = 0.0;
    double totalHold = 0.0;
    for (auto _ : state) {
        SilenceStdout silence;
        exporter.Export();
        if (!exporter.GetLastExportSucceeded())
            state.SkipWithError("the export failed");
        animationHold += exporter.GetLastAnimationHoldMs();
        totalHold += exporter.GetLastTotalHoldMs();
    }
    scene.bytes = QFileInfo(QString::fromStdString(scene.path)).size();
    state.counters["anim_hold_ms"] = animationHold / static_cast<double>(state.iterations());
    state.counters["total_hold_ms"] = totalHold / static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(scene.bytes) / 1e6;
}
BENCHMARK(BM_ExportSkinnedCharacterGlb100k1000Frames)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: as many bytes as the export wrote, written as one file the same way.
void BM_WriteSameBytesReference(benchmark::State& state)
{
    Scene& scene = Character();
    const QByteArray bytes(scene.bytes > 0 ? scene.bytes : 12 * 1000 * 1000, 'x');
    const std::string path = scene.folder.filePath("reference.bin").toStdString();
    for (auto _ : state) {
        std::string error;
        if (!Common::WriteFileAtomically(path, bytes, error))
            state.SkipWithError("the write failed");
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_WriteSameBytesReference)->Unit(benchmark::kMillisecond)->Iterations(3);

// FBX: argument 0 writes ASCII, 1 binary.
void BM_ExportSkinnedCharacterFbx100k1000Frames(benchmark::State& state)
{
    Scene& scene = Character();
    const bool binary = state.range(0) != 0;
    const std::string path = scene.folder.filePath(binary ? "character-binary.fbx" : "character-ascii.fbx").toStdString();
    ImportExport::FBXExporter exporter;
    exporter.SetExportParams(true, true, true, true, false, false, binary, 1.0);
    exporter.SetExportFileName(path);
    double staticHold = 0.0;
    double animationHold = 0.0;
    for (auto _ : state) {
        SilenceStdout silence;
        exporter.Export();
        if (!exporter.GetLastExportSucceeded())
            state.SkipWithError("the export failed");
        staticHold += exporter.GetLastStaticHoldMs();
        animationHold += exporter.GetLastAnimationHoldMs();
    }
    const qint64 bytes = QFileInfo(QString::fromStdString(path)).size();
    scene.fbxBytes[binary ? 1 : 0] = bytes;
    state.counters["static_hold_ms"] = staticHold / static_cast<double>(state.iterations());
    state.counters["anim_hold_ms"] = animationHold / static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ExportSkinnedCharacterFbx100k1000Frames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference of each FBX form: as many bytes as that export wrote, written as one file the same way.
void BM_WriteSameBytesAsFbxReference(benchmark::State& state)
{
    Scene& scene = Character();
    const qint64 size = scene.fbxBytes[state.range(0) != 0 ? 1 : 0];
    const QByteArray bytes(size > 0 ? size : 40 * 1000 * 1000, 'x');
    const std::string path = scene.folder.filePath("reference.fbx").toStdString();
    for (auto _ : state) {
        std::string error;
        if (!Common::WriteFileAtomically(path, bytes, error))
            state.SkipWithError("the write failed");
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_WriteSameBytesAsFbxReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
