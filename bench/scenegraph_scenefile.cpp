// Scene file: save and open of a character scene (a 100k-vertex skinned mesh, a 150-joint skeleton
// whose joints carry six keyed curves of 1,000 keys each, and a 1920x1080 image overlay). Reports
// seconds, MB/s of scene text, file size, the scene-mutex hold time of copying the graph for the
// save, and the references measured in the same run: plain zlib level-6 compression of the same text
// (for the save), libdeflate's, and plain zlib inflate of the same file (for the open). The save
// formats and packs on the task pool, so its figures are wall-clock times.
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/PixmapByteArray.h"
#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneFileFormat.h"
#include "scenegraph/core/SceneFileParse.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/SceneFixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <spdlog/spdlog.h>
#include <zlib.h>

#include <chrono>
#include <deque>
#include <cmath>
#include <iostream>
#include <random>
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"

namespace {
using namespace TAVO;
using namespace TAVO::SG;

constexpr int JointCount = 150;
constexpr int VertexCount = 100000;
constexpr int KeysPerChannel = 1000;

// A photograph-like 1920x1080 picture (gradients and grain) as Base64 JPG text.
SceneObj::QPixmapByteArray OverlayImage()
{
    QImage image(1920, 1080, QImage::Format_RGB888);
    std::mt19937 random(3);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const int grain = static_cast<int>(random() % 24);
            line[3 * x] = static_cast<uchar>((x * 255 / 1920 + grain) & 0xFF);
            line[3 * x + 1] = static_cast<uchar>((y * 255 / 1080 + grain) & 0xFF);
            line[3 * x + 2] = static_cast<uchar>((128 + 100 * std::sin(x * 0.01 + y * 0.02)) + grain / 2);
        }
    }
    QByteArray jpg;
    QBuffer buffer(&jpg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return {std::string(), jpg.toBase64()};
}

Math::CPs<double> Keys(int joint, int channel)
{
    return Testing::SineKeys(0, KeysPerChannel - 1, 1, 30.0, 0.07, joint * 0.3 + channel);
}

// The benchmark scene, built once, on top of the default scene.
void BuildScene(SceneGraph* graph)
{
    static bool built = false;
    if (built)
        return;
    built = true;
    SceneGraph::NewScene();
    const Testing::CharacterScene character = Testing::BuildCharacter(JointCount, VertexCount, 2);
    SilenceStdout silence;
    std::lock_guard lock(GlobalSceneMutex);
    double progress = 0.0;
    std::string text;
    const std::string scene = graph->GetCurrentScene();
    graph->AddSGNodesFromBaseNodes(scene, character.Objects(), &progress, &text);
    const std::string timeline = graph->GetDefaultTimeline();
    const char* const rotations[3] = {"RotX", "RotY", "RotZ"};
    const char* const translations[3] = {"TransX", "TransY", "TransZ"};
    for (int j = 0; j < JointCount; ++j) {
        const std::string joint = graph->GetSGNodeUUIDForBaseNode(character.skeleton.joints[static_cast<std::size_t>(j)]);
        const std::string e2q = graph->CreateNode(ToInt(NodeType::Euler2QuatNode), "Joint_E2QNode", true);
        graph->ConnectByName(timeline, "CurrentFrameOut", e2q, "Frame", true);
        graph->ConnectByName(e2q, "Quat", joint, "Rotation", true);
        for (int channel = 0; channel < 6; ++channel) {
            const std::string curve = graph->CreateNode(ToInt(NodeType::InterpBezierAC), "Curve", true);
            graph->GetSGNode(curve)->GetAttributeAs<Math::CPs<double>>("ControlPoints")->SetValue(Keys(j, channel));
            graph->ConnectByName(timeline, "CurrentFrameOut", curve, "Frame", true);
            if (channel < 3)
                graph->ConnectByName(curve, "OutVal", e2q, rotations[channel], true);
            else
                graph->ConnectByName(curve, "OutVal", joint, translations[channel - 3], true);
        }
    }
    SGBaseNode* overlay = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::ImageOverlay), "Overlay", true));
    overlay->GetAttributeAs<SceneObj::QPixmapByteArray>("Image")->SetValue(OverlayImage());
    graph->ConnectByName(graph->GetRootUUID(), "Self", overlay->GetUUID(), "Parent", true);
    for (const auto& [uuid, node] : graph->GetSGNodeMap())
        (void)node->GetAttributeAs<bool>("ForceUpdate")->GetValue();
}

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

std::string ScenePath()
{
    return Folder().filePath("bench.pwz").toStdString();
}

std::string SceneText(SceneGraph* graph)
{
    std::lock_guard lock(GlobalSceneMutex);
    return SceneFile::FormatSceneText(graph->CollectSceneFileContent());
}

void SetCounters(benchmark::State& state, double textBytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(textBytes) * static_cast<std::int64_t>(state.iterations()));
    state.counters["text_MB"] = textBytes / 1e6;
}

void BM_SaveScene(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    BuildScene(graph);
    const double textBytes = static_cast<double>(SceneText(graph).size());
    for (auto _ : state)
        benchmark::DoNotOptimize(graph->SaveToFile(ScenePath()));
    SetCounters(state, textBytes);
    state.counters["file_MB"] = static_cast<double>(QFileInfo(QString::fromStdString(ScenePath())).size()) / 1e6;
}
BENCHMARK(BM_SaveScene)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The part of the save that holds the scene mutex: copying every node, value and connection.
void BM_SaveMutexHold(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    BuildScene(graph);
    double longest = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::lock_guard lock(GlobalSceneMutex);
        benchmark::DoNotOptimize(graph->CollectSceneFileContent());
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest_hold_ms"] = longest * 1e3;
}
BENCHMARK(BM_SaveMutexHold)->Unit(benchmark::kMillisecond)->Iterations(3);

// The save's two steps after the copy: formatting the copied graph as text, and packing the text.
void BM_FormatSceneText(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    BuildScene(graph);
    SceneFile::SceneContent content;
    {
        std::lock_guard lock(GlobalSceneMutex);
        content = graph->CollectSceneFileContent();
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::string& piece : SceneFile::FormatScenePieces(content))
            bytes += piece.size();
    }
    SetCounters(state, static_cast<double>(bytes));
}
BENCHMARK(BM_FormatSceneText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PackSceneText(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    BuildScene(graph);
    const std::string text = SceneText(graph);
    for (auto _ : state)
        benchmark::DoNotOptimize(SceneFile::PackSceneText(text));
    SetCounters(state, static_cast<double>(text.size()));
}
BENCHMARK(BM_PackSceneText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// zlib alone on the same text at the same level: the ratio text / compressed is the figure.
void BM_PlainZlib(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    BuildScene(graph);
    const std::string text = SceneText(graph);
    uLongf packedSize = 0;
    std::vector<Bytef> packed(compressBound(static_cast<uLong>(text.size())));
    for (auto _ : state) {
        packedSize = static_cast<uLongf>(packed.size());
        compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION);
    }
    SetCounters(state, static_cast<double>(text.size()));
    state.counters["ratio"] = static_cast<double>(text.size()) / static_cast<double>(packedSize);
}
BENCHMARK(BM_PlainZlib)->Unit(benchmark::kMillisecond)->Iterations(3);

// libdeflate at the same level writing the same zlib format on one thread: the fastest single-thread
// packer, beside the save's zlib slices packed at once.
void BM_PlainLibdeflate(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    BuildScene(graph);
    const std::string text = SceneText(graph);
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::vector<char> packed(libdeflate_zlib_compress_bound(compressor, text.size()));
    std::size_t packedSize = 0;
    for (auto _ : state)
        packedSize = libdeflate_zlib_compress(compressor, text.data(), text.size(), packed.data(), packed.size());
    libdeflate_free_compressor(compressor);
    SetCounters(state, static_cast<double>(text.size()));
    state.counters["ratio"] = static_cast<double>(text.size()) / static_cast<double>(packedSize);
}
BENCHMARK(BM_PlainLibdeflate)->Unit(benchmark::kMillisecond)->Iterations(3);

// zlib's inflate alone on the saved file's stream: the reference of the open.
void BM_PlainInflate(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    BuildScene(graph);
    graph->SaveToFile(ScenePath());
    QFile file(QString::fromStdString(ScenePath()));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    std::vector<Bytef> text((std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3]);
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(text.size());
        uncompress(text.data(), &size, reinterpret_cast<const Bytef*>(bytes.constData()) + 4, static_cast<uLong>(bytes.size() - 4));
    }
    SetCounters(state, static_cast<double>(text.size()));
}
BENCHMARK(BM_PlainInflate)->Unit(benchmark::kMillisecond)->Iterations(3);

// The open's parse of the unpacked text (the records at once on the task pool), beside one thread
// parsing every record with one parser.
SceneFile::UnpackedText UnpackedScene(SceneGraph* graph)
{
    graph->SaveToFile(ScenePath());
    QFile file(QString::fromStdString(ScenePath()));
    file.open(QIODevice::ReadOnly);
    SceneFile::UnpackedText text;
    std::string error;
    SceneFile::UnpackSceneText(file.readAll(), text, error);
    return text;
}

void BM_ParseSceneText(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    BuildScene(graph);
    const SceneFile::UnpackedText text = UnpackedScene(graph);
    for (auto _ : state) {
        SceneFile::ParsedScene scene;
        std::string error;
        benchmark::DoNotOptimize(SceneFile::ParseSceneText(text, scene, error));
    }
    SetCounters(state, static_cast<double>(text.Size));
}
BENCHMARK(BM_ParseSceneText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ParseSceneTextOneThread(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    BuildScene(graph);
    const SceneFile::UnpackedText text = UnpackedScene(graph);
    for (auto _ : state) {
        std::deque<simdjson::dom::document> documents;
        simdjson::dom::parser parser;
        std::string error;
        SceneFile::WalkSceneText(
            text.View(),
            [&](int, std::string_view record) {
                simdjson::dom::element root;
                return parser.parse_into_document(documents.emplace_back(), record.data(), record.size(), false).get(root)
                    == simdjson::SUCCESS;
            },
            error);
    }
    SetCounters(state, static_cast<double>(text.Size));
}
BENCHMARK(BM_ParseSceneTextOneThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenScene(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    BuildScene(graph);
    const double textBytes = static_cast<double>(SceneText(graph).size());
    graph->SaveToFile(ScenePath());
    for (auto _ : state)
        benchmark::DoNotOptimize(graph->LoadFromFile(ScenePath()));
    SetCounters(state, textBytes);
    state.counters["nodes"] = static_cast<double>(graph->GetSGNodeMap().size());
}
BENCHMARK(BM_OpenScene)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // image format plugins
    TAVO::Bench::RegisterAllLibraries();
    spdlog::set_level(spdlog::level::warn);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
