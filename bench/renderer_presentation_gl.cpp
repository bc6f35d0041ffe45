// Scene presentation under an offscreen OpenGL 4.3 core context: packing and uploading the joint and
// trajectory control-point instance records, and the structure update of an unchanged scene.
// Each figure is paired with its reference in the same run:
// - pack + upload of N joints (matrices and states) beside the bare upload of the same bytes;
// - pack + upload of N joints of an imported character after its transform moved, beside the
//   graph's own cost of the same joints (every world matrix read once after the same move), as two
//   benchmarks and as one that measures both in turns on one scene;
// - pack + upload of 100k trajectory control points (keys and handles) beside the bare upload of
//   the same bytes, unchanged and after one key moved;
// - UpdateRenderables on 5k nodes (creation walk answering from its index, pruning, packing) beside
//   the same walk asking the linear search the index replaces;
// - UpdateRenderables on 5k unchanged nodes beside a plain loop over the renderables reading one
//   flag each, and with one joint re-parented beside a full rebuild of every renderable.
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "bench/support/OffscreenRenderer.h"
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/core/TAVORenderer.h"
#include "renderer/renderables/HollowRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/SceneFixtures.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QSurfaceFormat>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

using TAVO::NodeType;
using TAVO::Renderer::BaseRenderable;
using TAVO::Renderer::HollowRenderable;
using TAVO::Renderer::TAVORenderer;
using TAVO::SG::SceneGraph;
using TAVO::SG::SGBaseNode;

QOpenGLExtraFunctions* GL()
{
    return QOpenGLContext::currentContext()->extraFunctions();
}

// A node of that kind below parent, linked as the controller links them.
std::string MakeNode(NodeType kind, const std::string& parent)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const std::string id = graph->CreateNode(TAVO::ToInt(kind), "Bench", true);
    graph->ConnectByName(parent, "Self", id, "Parent", true);
    return id;
}

// The one renderer of the process (it sets up on the process's first frame only).
TAVORenderer* Shared = nullptr;

// The renderer on a new graph of `joints` joints in chains of ten under one skeleton; the next frame
// clears the old renderables and builds the new ones.
struct JointScene {
    TAVORenderer* renderer = Shared;

    explicit JointScene(int joints)
    {
        SceneGraph* graph = SceneGraph::GetInstance();
        {
            std::scoped_lock lock(TAVO::GlobalSceneMutex);
            graph->ClearScene();
            graph->CreateRootNode();
            const std::string skeleton = MakeNode(NodeType::Skeleton, graph->GetRootUUID());
            std::string parent = skeleton;
            for (int i = 0; i < joints; ++i) {
                parent = MakeNode(NodeType::Joint, i % 10 == 0 ? skeleton : parent);
                graph->GetSGNode(parent)->SetValueOf("TransY", 0.1);
            }
        }
        renderer->SGReInitialized();
        renderer->Render();
    }
};

// The reference: one mapped upload of that many floats into a buffer of its own.
struct BareUpload {
    GLuint buffer = 0;
    std::vector<float> values;

    explicit BareUpload(std::size_t floats) : values(floats, 0.5f)
    {
        GL()->glGenBuffers(1, &buffer);
        GL()->glBindBuffer(GL_TEXTURE_BUFFER, buffer);
        GL()->glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(floats * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
        GL()->glBindBuffer(GL_TEXTURE_BUFFER, 0);
    }
    ~BareUpload() { GL()->glDeleteBuffers(1, &buffer); }
    void Run()
    {
        GL()->glBindBuffer(GL_TEXTURE_BUFFER, buffer);
        void* target = GL()->glMapBufferRange(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(values.size() * sizeof(float)),
                                              GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        std::memcpy(target, values.data(), values.size() * sizeof(float));
        GL()->glUnmapBuffer(GL_TEXTURE_BUFFER);
        GL()->glBindBuffer(GL_TEXTURE_BUFFER, 0);
    }
};

void BM_PackJointsReferenceUpload(benchmark::State& state)
{
    // Matrices (16 floats) and states (8 floats) of every joint.
    BareUpload upload(static_cast<std::size_t>(state.range(0)) * 24);
    for (auto _ : state) {
        upload.Run();
        GL()->glFinish();
    }
}

// The joint pack and upload of a scene, `move` (holding the scene mutex) before each.
template <class Scene, class Move>
void PackJointsOf(benchmark::State& state, Scene& scene, Move move)
{
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    for (auto _ : state) {
        move();
        scene.renderer->PackJointTransforms();
        scene.renderer->PackJointData();
        GL()->glFinish();
    }
    state.counters["joints"] = scene.renderer->GetJointCount();
}

// The joints are made one by one (CreateNode), as the controller makes them.
void BM_PackJoints(benchmark::State& state)
{
    JointScene scene(static_cast<int>(state.range(0)));
    PackJointsOf(state, scene, [] {});
}

// An imported character of `joints` joints (no mesh) below a scene node under the root, its
// renderables built by a frame; its transform's "TransX" and every joint's world matrix at hand.
struct CharacterJoints {
    TAVORenderer* renderer = Shared;
    TAVO::SG::SGAttribute<double>* transX = nullptr;
    std::vector<TAVO::SG::SGAttribute<TAVO::Math::Mat4x4>*> worlds; // the transform first, parents first
    double x = 0.0;

    explicit CharacterJoints(int joints)
    {
        SceneGraph* graph = SceneGraph::GetInstance();
        const TAVO::Testing::CharacterScene character = TAVO::Testing::BuildCharacter(joints, 0, 0);
        {
            SilenceStdout silence;
            std::scoped_lock lock(TAVO::GlobalSceneMutex);
            graph->ClearScene();
            graph->CreateRootNode();
            const std::string scene = graph->CreateNode(TAVO::ToInt(NodeType::Scene), "Scene", true);
            graph->ConnectByName(graph->GetRootUUID(), "Self", scene, "Parent", false);
            double progress = 0.0;
            std::string text;
            graph->AddSGNodesFromBaseNodes(scene, character.Objects(), &progress, &text);
            SGBaseNode* transform = graph->GetSGNodeForBaseNode(character.transform);
            transX = transform->GetAttributeAs<double>("TransX");
            worlds.push_back(transform->GetAttributeAs<TAVO::Math::Mat4x4>("WorldTransform"));
            for (const auto& joint : character.skeleton.joints)
                worlds.push_back(graph->GetSGNodeForBaseNode(joint)->GetAttributeAs<TAVO::Math::Mat4x4>("WorldTransform"));
        }
        renderer->SGReInitialized();
        SilenceStdout silence;
        renderer->Render();
    }
    // Caller holds the scene mutex.
    void MoveTransform() { transX->SetValue(x += 0.001); }
};

void BM_PackJointsAfterMoveReferenceWorldTransforms(benchmark::State& state)
{
    CharacterJoints scene(static_cast<int>(state.range(0)));
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    double checksum = 0.0;
    for (auto _ : state) {
        scene.MoveTransform();
        for (auto* world : scene.worlds)
            checksum += world->GetValue().m[12];
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["joints"] = static_cast<double>(scene.worlds.size() - 1);
}

void BM_PackJointsAfterMove(benchmark::State& state)
{
    CharacterJoints scene(static_cast<int>(state.range(0)));
    PackJointsOf(state, scene, [&scene] { scene.MoveTransform(); });
}

// The pair above in turns on one scene: each iteration moves the transform and reads every world
// matrix (the reference), then moves it again, packs and uploads (the figure). Both sides walk
// thousands of nodes through memory, so load that shifts between two benchmarks a second apart, or
// a scene laid out differently in memory, moves one figure and not the other; in turns it falls on
// both alike. "ratio" is the pack's time over the reference's for the whole run.
void BM_PackJointsAfterMovePaired(benchmark::State& state)
{
    CharacterJoints scene(static_cast<int>(state.range(0)));
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    using Clock = std::chrono::steady_clock;
    double checksum = 0.0, reference = 0.0, pack = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        scene.MoveTransform();
        for (auto* world : scene.worlds)
            checksum += world->GetValue().m[12];
        const Clock::time_point read = Clock::now();
        scene.MoveTransform();
        scene.renderer->PackJointTransforms();
        scene.renderer->PackJointData();
        GL()->glFinish();
        const Clock::time_point packed = Clock::now();
        reference += std::chrono::duration<double>(read - start).count();
        pack += std::chrono::duration<double>(packed - read).count();
        state.SetIterationTime(std::chrono::duration<double>(packed - read).count());
    }
    benchmark::DoNotOptimize(checksum);
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["reference_us"] = reference / iterations * 1e6;
    state.counters["ratio"] = reference > 0.0 ? pack / reference : 0.0;
    state.counters["joints"] = scene.renderer->GetJointCount();
}

// The same pack when nothing moved: every joint costs its version compares.
void BM_PackJointsUnchanged(benchmark::State& state)
{
    CharacterJoints scene(static_cast<int>(state.range(0)));
    PackJointsOf(state, scene, [] {});
}

// One trajectory of `keys` keys, each with its key renderable and two handle renderables.
struct TrajectoryScene {
    JointScene base{1};
    int keys;

    explicit TrajectoryScene(int keys_) : keys(keys_)
    {
        SceneGraph* graph = SceneGraph::GetInstance();
        std::scoped_lock lock(TAVO::GlobalSceneMutex);
        const std::string id = MakeNode(NodeType::Trajectory, graph->GetRootUUID());
        TAVO::Math::CPs<TAVO::Math::Vec3> points;
        for (int i = 0; i < keys; ++i) {
            TAVO::Math::ControlPoint<TAVO::Math::Vec3> key;
            key.knot = i;
            key.value = TAVO::Math::Vec3(i * 0.001, 1, 0);
            key.tanIn = key.value;
            key.tanOut = key.value;
            points.cps.push_back(key);
        }
        graph->GetSGNode(id)->SetValueOf("ControlPoints", points);
        const int cp = TAVO::ToInt(NodeType::CP), tangent = TAVO::ToInt(NodeType::Tangent);
        for (int i = 0; i < keys; ++i) {
            auto key = std::make_unique<HollowRenderable>(id, 0.02, 2, i, false, false);
            key->SetType(cp);
            HollowRenderable* owner = key.get();
            base.renderer->AddRenderable(std::move(key));
            for (bool first : {true, false}) {
                auto handle = std::make_unique<HollowRenderable>(id, 0.02, 2, i, first, !first);
                handle->SetType(tangent);
                handle->SetOwnerControlPoint(owner);
                base.renderer->AddRenderable(std::move(handle));
            }
        }
    }
};

void BM_PackTrajectoryReferenceUpload(benchmark::State& state)
{
    // Keys and both handle kinds: matrices and states each, and the two line-pair lists.
    BareUpload upload(static_cast<std::size_t>(state.range(0)) * (3 * 24 + 2 * 4));
    for (auto _ : state) {
        upload.Run();
        GL()->glFinish();
    }
}

void BM_PackTrajectoryControlPoints(benchmark::State& state)
{
    TrajectoryScene scene(static_cast<int>(state.range(0)));
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    for (auto _ : state) {
        scene.base.renderer->PackControlPointTransforms(true);
        scene.base.renderer->PackControlPointData(true);
        GL()->glFinish();
    }
}

// The same after one key of the trajectory moved (an edit in place, as a drag makes it): every key
// of that trajectory is written again.
void BM_PackTrajectoryControlPointsAfterEdit(benchmark::State& state)
{
    TrajectoryScene scene(static_cast<int>(state.range(0)));
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    SGBaseNode* node = nullptr;
    for (BaseRenderable* r : scene.base.renderer->GetRenderables())
        if (r->GetObjectTypeId() == TAVO::ToInt(NodeType::CP))
            node = r->Node();
    auto* keys = node->GetAttributeAs<TAVO::Math::CPs<TAVO::Math::Vec3>>("ControlPoints");
    double y = 1.0;
    for (auto _ : state) {
        keys->GetControlPoints()->cps[0].value.y = (y += 0.001);
        scene.base.renderer->PackControlPointTransforms(true);
        scene.base.renderer->PackControlPointData(true);
        GL()->glFinish();
    }
}

// The Part's form of the walk: at every visited node, a linear search of the list.
void LinearSearchWalk(const std::vector<BaseRenderable*>& renderables, const std::string& nodeId, int& found)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* node = graph->GetSGNode(nodeId);
    if (!node)
        return;
    found += std::any_of(renderables.begin(), renderables.end(),
                         [&nodeId](BaseRenderable* r) { return TAVORenderer::RenderableHasNodeID(nodeId, r); });
    for (const std::string& child : graph->GetChildren(nodeId))
        LinearSearchWalk(renderables, child, found);
}

void BM_UpdateRenderablesReferenceLinearSearch(benchmark::State& state)
{
    JointScene scene(static_cast<int>(state.range(0)));
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    const std::string root = SceneGraph::GetInstance()->GetRootUUID();
    for (auto _ : state) {
        int found = 0;
        LinearSearchWalk(scene.renderer->GetRenderables(), root, found);
        benchmark::DoNotOptimize(found);
    }
}

void BM_UpdateRenderablesUnchanged(benchmark::State& state)
{
    JointScene scene(static_cast<int>(state.range(0)));
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    for (auto _ : state) {
        scene.renderer->UpdateRenderables();
        GL()->glFinish();
    }
    state.counters["renderables"] = static_cast<double>(scene.renderer->GetRenderables().size());
}

// The reference of an unchanged update: a plain loop over the renderables reading one flag each.
void BM_UpdateRenderablesReferenceFlagLoop(benchmark::State& state)
{
    JointScene scene(static_cast<int>(state.range(0)));
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    for (auto _ : state) {
        int shown = 0;
        for (BaseRenderable* r : scene.renderer->GetRenderables())
            shown += r->IsVisible() ? 1 : 0;
        benchmark::DoNotOptimize(shown);
    }
}

// The reference of a re-parent: every renderable dropped and the scene's made again.
void BM_UpdateRenderablesReferenceFullRebuild(benchmark::State& state)
{
    JointScene scene(static_cast<int>(state.range(0)));
    SilenceStdout silence;
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    for (auto _ : state) {
        scene.renderer->ClearRenderables();
        scene.renderer->UpdateRenderables();
        GL()->glFinish();
    }
    state.counters["renderables"] = static_cast<double>(scene.renderer->GetRenderables().size());
}

// One joint moves to another parent (its "Parent" link made anew) before each update.
void BM_UpdateRenderablesOneReparented(benchmark::State& state)
{
    JointScene scene(static_cast<int>(state.range(0)));
    SceneGraph* graph = SceneGraph::GetInstance();
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    const auto& joints = scene.renderer->GetJointRenderables();
    const std::string moved = std::next(joints.begin(), static_cast<long>(joints.size() / 2))->first;
    const std::string parents[2] = {joints.begin()->first, std::prev(joints.end())->first};
    int turn = 0;
    for (auto _ : state) {
        const std::string current = graph->GetSGNode(moved)->ValueOf<std::string>("Parent");
        graph->DisConnectByName(current, "Self", moved, "Parent", true);
        graph->ConnectByName(parents[turn ^= 1], "Self", moved, "Parent", true);
        scene.renderer->UpdateRenderables();
        GL()->glFinish();
    }
    state.counters["renderables"] = static_cast<double>(scene.renderer->GetRenderables().size());
}

// Each reference first, so both figures of a pair come from the same stretch of the run.
BENCHMARK(BM_PackJointsReferenceUpload)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackJoints)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackJointsAfterMoveReferenceWorldTransforms)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackJointsAfterMove)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackJointsAfterMovePaired)->Arg(1000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackJointsUnchanged)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackTrajectoryReferenceUpload)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackTrajectoryControlPoints)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackTrajectoryControlPointsAfterEdit)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateRenderablesReferenceLinearSearch)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateRenderablesReferenceFlagLoop)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateRenderablesUnchanged)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateRenderablesReferenceFullRebuild)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateRenderablesOneReparented)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TAVO::Bench::RegisterAllLibraries();
    auto gl = std::make_unique<TAVO::Bench::OffscreenRenderer>();
    if (!gl->Start(640, 480))
        return 1;
    Shared = &gl->renderer;
    return TAVO::Bench::RunBenchmarks(argc, argv);
}
