// Import through assimp, each beside a raw assimp read of the same file with the same flags (the
// walk's also in turn with it, in one loop): a walk-sized GLB (6,000 vertices, 30 joints, 261
// animated curves) and a skinned glTF of about 100k vertices, imported into the scene graph with
// the longest time the scene mutex is held. Also the walk's key conversion alone, beside a plain
// copy of the keys it makes; the walk's mesh conversion alone, beside a plain copy of the lists it
// reads; and the walk's translation and scale curves written into a layer, each first evaluated
// with its keys, beside the order that evaluated each once more before its keys (its attribute
// pulling it when connected).
#include "importexport/assimp/AssimpAnimations.h"
#include "importexport/assimp/AssimpLoader.h"
#include "importexport/assimp/AssimpMeshes.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "importexport/common/ImportHelpers.h"
#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "tests/importexport/GltfWriter.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "bench/support/Median.h"

namespace {
using namespace TAVO;
using Testing::GltfWriter;

// A grid of columns × rows vertices skinned to a chain of joints (each vertex weighted by the two
// joints nearest its row); with keys > 0, every joint's rotation and translation, and the scale of
// all but three, are keyed over one second.
struct GridShape {
    int columns = 320;
    int rows = 313;
    int joints = 16;
    int keys = 0;
    bool binary = true;
};
constexpr GridShape Walk{80, 75, 30, 31, true};    // 6,000 vertices, 30 joints, 261 curves
constexpr GridShape Large{320, 313, 16, 0, true};   // 100,160 vertices

QByteArray SkinnedGrid(const GridShape& shape)
{
    const int Columns = shape.columns, Rows = shape.rows, JointCount = shape.joints;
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

    if (shape.keys > 0) {
        std::vector<float> times, turns, moves, sizes;
        for (int k = 0; k < shape.keys; ++k) {
            const double t = static_cast<double>(k) / (shape.keys - 1);
            times.push_back(static_cast<float>(t));
            const double half = 0.25 * std::sin(2.0 * M_PI * t);
            turns.insert(turns.end(), {static_cast<float>(std::sin(half)), 0.0f, 0.0f, static_cast<float>(std::cos(half))});
            moves.insert(moves.end(), {0.0f, 1.0f, static_cast<float>(0.1 * t)});
            sizes.insert(sizes.end(), {1.0f, static_cast<float>(1.0 + 0.1 * t), 1.0f});
        }
        const int input = gltf.AddFloats(times, "SCALAR", true);
        const int rotation = gltf.AddFloats(turns, "VEC4");
        const int translation = gltf.AddFloats(moves, "VEC3");
        const int scale = gltf.AddFloats(sizes, "VEC3");
        QJsonArray samplers{QJsonObject{{"input", input}, {"output", rotation}},
                            QJsonObject{{"input", input}, {"output", translation}},
                            QJsonObject{{"input", input}, {"output", scale}}};
        QJsonArray channels;
        for (int j = 0; j < JointCount; ++j) {
            const int node = joints[static_cast<std::size_t>(j)];
            channels.append(QJsonObject{{"sampler", 0}, {"target", QJsonObject{{"node", node}, {"path", "rotation"}}}});
            channels.append(QJsonObject{{"sampler", 1}, {"target", QJsonObject{{"node", node}, {"path", "translation"}}}});
            if (j >= 3)
                channels.append(QJsonObject{{"sampler", 2}, {"target", QJsonObject{{"node", node}, {"path", "scale"}}}});
        }
        gltf.AddAnimation({{"name", "Walk"}, {"samplers", samplers}, {"channels", channels}});
    }
    return shape.binary ? gltf.Glb() : gltf.Gltf();
}

struct GridFile {
    explicit GridFile(const GridShape& shape) : Shape(shape)
    {
        path = folder.filePath(shape.binary ? "grid.glb" : "grid.gltf").toStdString();
        Testing::WriteFile(path, SkinnedGrid(shape));
    }
    GridShape Shape;
    QTemporaryDir folder;
    std::string path;
};

const GridFile& File(const GridShape& shape)
{
    static const GridFile walk(Walk);
    static const GridFile large(Large);
    return shape.columns == Walk.columns ? walk : large;
}

// Load of the file into a fresh default scene; the counter is the longest scene-mutex hold.
void ImportGrid(benchmark::State& state, const GridShape& shape)
{
    spdlog::set_level(std::getenv("POSEWRIGHT_BENCH_LOG") ? spdlog::level::warn : spdlog::level::off);
    ImportExport::AssimpLoader loader;
    loader.SetFileName(File(shape).path);
    loader.SetImportParams(true, true, true, true, false, false, 1.0);
    std::vector<double> holds;
    for (auto _ : state) {
        state.PauseTiming();
        SG::SceneGraph::NewScene();
        SilenceStdout silence;
        state.ResumeTiming();
        if (!loader.Load())
            state.SkipWithError("the grid was not imported");
        holds.push_back(loader.GetLastSceneHoldMs());
    }
    // The longest hold of any import, and the median of each import's longest (a thread descheduled
    // while it holds the lock on a busy machine shows in the first).
    std::sort(holds.begin(), holds.end());
    state.counters["longest_mutex_hold_ms"] = benchmark::Counter(holds.empty() ? 0.0 : holds.back());
    state.counters["median_mutex_hold_ms"] = benchmark::Counter(holds.empty() ? 0.0 : holds[holds.size() / 2]);
    SG::SceneGraph::NewScene();
    spdlog::set_level(spdlog::level::info);
}

// The reference: assimp alone reading the same file with the loader's flags, and freeing what it
// read. Whether it read the whole grid.
bool ReadRaw(const GridShape& shape)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(File(shape).path, ImportExport::AssimpLoader::PostProcessFlags(false));
    benchmark::DoNotOptimize(scene);
    return scene && scene->mNumMeshes == 1
           && scene->mMeshes[0]->mNumVertices == static_cast<unsigned>(shape.columns * shape.rows);
}

void RawAssimpRead(benchmark::State& state, const GridShape& shape)
{
    for (auto _ : state) {
        if (!ReadRaw(shape))
            state.SkipWithError("the grid was not read");
    }
}

// The import and assimp's raw read of the same file in turn, one of each per iteration, timed apart:
// the machine's speed, which on a shared host drifts over seconds, then weighs on both alike. Which
// of the two goes first alternates: the first after the previous scene was freed runs a few per
// cent slower, and always giving that place to the read flattered the import's ratio by 5-10 %.
// The time is the import's; "import_per_read" is the median of the iterations' import ÷ read,
// beside the medians of each.
void ImportInTurnWithRawRead(benchmark::State& state, const GridShape& shape)
{
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::duration<double, std::milli>;
    spdlog::set_level(std::getenv("POSEWRIGHT_BENCH_LOG") ? spdlog::level::warn : spdlog::level::off);
    ImportExport::AssimpLoader loader;
    loader.SetFileName(File(shape).path);
    loader.SetImportParams(true, true, true, true, false, false, 1.0);
    std::vector<double> reads, imports, ratios;
    bool readFirst = true;
    for (auto _ : state) {
        SG::SceneGraph::NewScene();
        SilenceStdout silence;
        Milliseconds read{0}, import{0};
        const auto timeRead = [&] {
            const Clock::time_point start = Clock::now();
            if (!ReadRaw(shape))
                state.SkipWithError("the grid was not read");
            read = Clock::now() - start;
        };
        const auto timeImport = [&] {
            const Clock::time_point start = Clock::now();
            if (!loader.Load())
                state.SkipWithError("the grid was not imported");
            import = Clock::now() - start;
        };
        if (readFirst) {
            timeRead();
            timeImport();
        } else {
            timeImport();
            timeRead();
        }
        readFirst = !readFirst;
        state.SetIterationTime(std::chrono::duration<double>(import).count());
        reads.push_back(read.count());
        imports.push_back(import.count());
        ratios.push_back(imports.back() / reads.back());
    }
    state.counters["raw_read_ms"] = Bench::Median(reads);
    state.counters["import_ms"] = Bench::Median(imports);
    state.counters["import_per_read"] = Bench::Median(ratios);
    SG::SceneGraph::NewScene();
    spdlog::set_level(spdlog::level::info);
}

// The walk's channels in memory: per joint 31 rotation keys (a turn about a tilted axis that passes
// through +-180 degrees), 31 translation keys and 31 scale keys.
struct WalkChannels {
    WalkChannels()
    {
        for (int j = 0; j < Walk.joints; ++j) {
            auto& channel = channels.emplace_back(std::make_unique<aiNodeAnim>());
            channel->mNumRotationKeys = channel->mNumPositionKeys = channel->mNumScalingKeys = Walk.keys;
            channel->mRotationKeys = new aiQuatKey[Walk.keys];
            channel->mPositionKeys = new aiVectorKey[Walk.keys];
            channel->mScalingKeys = new aiVectorKey[Walk.keys];
            for (int k = 0; k < Walk.keys; ++k) {
                const double angle = 0.25 * k + 0.1 * j;
                const aiVector3D axis = aiVector3D(0.3f, 1.0f, 0.2f).Normalize();
                channel->mRotationKeys[k] = aiQuatKey(k, aiQuaternion(axis, static_cast<float>(angle)));
                channel->mPositionKeys[k] = aiVectorKey(k, aiVector3D(0.1f * k, 1.0f, 0.01f * j));
                channel->mScalingKeys[k] = aiVectorKey(k, aiVector3D(1.0f, 1.0f + 0.01f * k, 1.0f));
            }
        }
    }
    std::vector<std::unique_ptr<aiNodeAnim>> channels;
};

const WalkChannels& Channels()
{
    static const WalkChannels walk;
    return walk;
}

// Every channel's rotation, translation and scale keys into curve keys, as the import converts them.
void BM_ConvertWalkChannelKeys(benchmark::State& state)
{
    for (auto _ : state) {
        for (const auto& channel : Channels().channels) {
            for (ImportExport::ChannelKind kind : {ImportExport::ChannelKind::Rotation,
                                                   ImportExport::ChannelKind::Translation,
                                                   ImportExport::ChannelKind::Scale}) {
                ImportExport::ChannelKeys record{nullptr, channel.get(), kind, {}};
                ImportExport::ConvertChannelKeys(record, 1.0, 1.0);
                benchmark::DoNotOptimize(record.axes);
            }
        }
    }
}

// The reference: copying as many converted key lists as the conversion makes.
void BM_CopyWalkChannelKeys(benchmark::State& state)
{
    ImportExport::ChannelKeys converted{nullptr, Channels().channels.front().get(), ImportExport::ChannelKind::Rotation, {}};
    ImportExport::ConvertChannelKeys(converted, 1.0, 1.0);
    for (auto _ : state) {
        for (std::size_t c = 0; c < 3 * Channels().channels.size(); ++c) {
            std::array<Math::CPs<double>, 3> copy = converted.axes;
            benchmark::DoNotOptimize(copy);
        }
    }
}

BENCHMARK(BM_ConvertWalkChannelKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyWalkChannelKeys)->Unit(benchmark::kMicrosecond);

// The walk GLB as assimp reads it with the loader's flags, kept for the mesh benchmarks.
const aiScene& WalkScene()
{
    static const std::unique_ptr<aiScene> scene = [] {
        Assimp::Importer importer;
        importer.ReadFile(File(Walk).path, ImportExport::AssimpLoader::PostProcessFlags(false));
        return std::unique_ptr<aiScene>(importer.GetOrphanedScene());
    }();
    return *scene;
}

// The walk's mesh (6,000 vertices, 11,692 triangles, 30 bones) into a Mesh, as the import converts it.
void BM_ConvertWalkMesh(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::off);
    const aiScene& scene = WalkScene();
    if (!scene.mMeshes || scene.mNumMeshes != 1) {
        state.SkipWithError("the walk was not read");
        return;
    }
    const std::map<int, std::shared_ptr<SceneObj::Material>> materials;
    for (auto _ : state) {
        ImportExport::ConvertedMesh converted = ImportExport::ConvertMesh(scene, *scene.mMeshes[0], 1.0, materials);
        benchmark::DoNotOptimize(converted.mesh);
    }
    spdlog::set_level(spdlog::level::info);
}

// The reference: the lists the conversion reads, copied plainly (positions, normals, weights and
// each face's indices).
void BM_CopyWalkMeshLists(benchmark::State& state)
{
    const aiScene& scene = WalkScene();
    if (!scene.mMeshes || scene.mNumMeshes != 1) {
        state.SkipWithError("the walk was not read");
        return;
    }
    const aiMesh& mesh = *scene.mMeshes[0];
    for (auto _ : state) {
        std::vector<aiVector3D> positions(mesh.mVertices, mesh.mVertices + mesh.mNumVertices);
        std::vector<aiVector3D> normals;
        if (mesh.mNormals)
            normals.assign(mesh.mNormals, mesh.mNormals + mesh.mNumVertices);
        std::vector<aiVertexWeight> weights;
        for (unsigned b = 0; b < mesh.mNumBones; ++b)
            weights.insert(weights.end(), mesh.mBones[b]->mWeights, mesh.mBones[b]->mWeights + mesh.mBones[b]->mNumWeights);
        std::vector<unsigned> corners;
        corners.reserve(3 * static_cast<std::size_t>(mesh.mNumFaces));
        for (unsigned f = 0; f < mesh.mNumFaces; ++f)
            corners.insert(corners.end(), mesh.mFaces[f].mIndices, mesh.mFaces[f].mIndices + mesh.mFaces[f].mNumIndices);
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(normals.data());
        benchmark::DoNotOptimize(weights.data());
        benchmark::DoNotOptimize(corners.data());
    }
}

BENCHMARK(BM_ConvertWalkMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyWalkMeshLists)->Unit(benchmark::kMicrosecond);

// A fresh scene with a layer and the walk's nodes (plain transforms), and the walk's converted
// translation and scale keys of each.
struct ChannelScene {
    std::string layer;
    std::vector<std::string> nodes;
    std::vector<std::array<std::array<Math::CPs<double>, 3>, 2>> keys; // per node: translation, scale
};
ChannelScene MakeChannelScene()
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    SG::SceneGraph::NewScene();
    ChannelScene scene;
    std::lock_guard lock(GlobalSceneMutex);
    scene.layer = graph.CreateNode(ToInt(NodeType::AnimationLayer), "Layer", true);
    for (const auto& channel : Channels().channels) {
        scene.nodes.push_back(graph.CreateNode(ToInt(NodeType::Transform), "Joint", true));
        auto& keys = scene.keys.emplace_back();
        for (ImportExport::ChannelKind kind : {ImportExport::ChannelKind::Translation, ImportExport::ChannelKind::Scale}) {
            ImportExport::ChannelKeys record{nullptr, channel.get(), kind, {}};
            ImportExport::ConvertChannelKeys(record, 1.0, 1.0);
            keys[kind == ImportExport::ChannelKind::Scale ? 1 : 0] = std::move(record.axes);
        }
    }
    return scene;
}

template <class Write>
void WriteWalkCurves(benchmark::State& state, Write&& write)
{
    spdlog::set_level(spdlog::level::off);
    SilenceStdout silence;
    for (auto _ : state) {
        state.PauseTiming();
        ChannelScene scene = MakeChannelScene();
        state.ResumeTiming();
        std::lock_guard lock(GlobalSceneMutex);
        SG::CurveRun run;
        for (std::size_t n = 0; n < scene.nodes.size(); ++n)
            write(scene, n, run);
    }
    SG::SceneGraph::NewScene();
    spdlog::set_level(spdlog::level::info);
}

void BM_WriteWalkCurvesEvaluatedWithKeys(benchmark::State& state)
{
    WriteWalkCurves(state, [](ChannelScene& scene, std::size_t n, SG::CurveRun& run) {
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        ImportExport::WriteChannelCurvesLocked(graph, scene.nodes[n], ImportExport::ChannelKind::Translation,
                                               std::move(scene.keys[n][0]), scene.layer, true, nullptr, &run);
        ImportExport::WriteChannelCurvesLocked(graph, scene.nodes[n], ImportExport::ChannelKind::Scale,
                                               std::move(scene.keys[n][1]), scene.layer, true, nullptr, &run);
    });
}

// The reference: each curve connected with its attribute pulling it (keyless), then keyed, forced to
// write and read again.
void BM_WriteWalkCurvesPulledBeforeKeys(benchmark::State& state)
{
    static constexpr const char* Names[2][3] = {{"TransX", "TransY", "TransZ"}, {"ScaleX", "ScaleY", "ScaleZ"}};
    WriteWalkCurves(state, [](ChannelScene& scene, std::size_t n, SG::CurveRun& run) {
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        for (std::size_t kind = 0; kind < 2; ++kind) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                const std::string curve = SG::CreateACForAttribute(scene.nodes[n], Names[kind][axis], scene.layer, true,
                                                                   nullptr, &run, SG::FirstEvaluation::OnConnect);
                SG::SGBaseNode* curveNode = graph.GetSGNode(curve);
                auto* keys = curveNode->GetAttributeAs<Math::CPs<double>>("ControlPoints");
                keys->SetValue(std::move(scene.keys[n][kind][axis]));
                curveNode->SetValueOf("ForceUpdateOutput", true);
                keys->MarkDirty();
                (void)curveNode->ValueOf<bool>("ForceUpdate");
                (void)graph.GetSGNode(scene.nodes[n])->ValueOf<double>(Names[kind][axis]);
            }
        }
    });
}
BENCHMARK(BM_WriteWalkCurvesEvaluatedWithKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteWalkCurvesPulledBeforeKeys)->Unit(benchmark::kMicrosecond);

void BM_ImportWalkGlb(benchmark::State& state) { ImportGrid(state, Walk); }
void BM_RawAssimpReadWalkGlb(benchmark::State& state) { RawAssimpRead(state, Walk); }
void BM_ImportSkinnedGltf100k(benchmark::State& state) { ImportGrid(state, Large); }
void BM_RawAssimpReadSkinnedGltf100k(benchmark::State& state) { RawAssimpRead(state, Large); }
BENCHMARK(BM_ImportWalkGlb)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_RawAssimpReadWalkGlb)->Unit(benchmark::kMillisecond)->MinTime(0.5);
void BM_ImportWalkGlbInTurnWithRawRead(benchmark::State& state) { ImportInTurnWithRawRead(state, Walk); }
BENCHMARK(BM_ImportWalkGlbInTurnWithRawRead)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_ImportSkinnedGltf100k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawAssimpReadSkinnedGltf100k)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
