// Weight painting under an offscreen OpenGL 4.3 core context (Mesa's llvmpipe here): a frame with
// the left button held over a grid mesh in weight-paint mode (the brush step, one compute dispatch
// over every vertex and the read-back, then the frame) beside the same frame with the button up, at
// 10k, 100k and 500k vertices. Then the store point a release takes after a brush step beside a plain
// copy of the mesh's weight list. Every frame ends with glFinish.
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "bench/support/OffscreenRenderer.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/renderables/MeshRenderable.h"
#include "scenegraph/core/SGBaseNode.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

using namespace TAVO;

constexpr int Width = 1280, Height = 720;
std::unique_ptr<Bench::OffscreenRenderer> GL;
std::string Spine, Arm;
// Grid meshes by vertex count; only the one in use is shown and painted.
std::map<int, SG::SGBaseNode*> Meshes;
int Current = 0;

std::string AddJointLocked(const char* name, double x)
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    SG::SGBaseNode* joint = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Joint), name, true));
    joint->SetValueOf("TransX", x);
    (void)joint->ValueOf<bool>("ForceUpdate");
    return joint->GetUUID();
}

// A square grid of about `count` vertices, 8 units on a side facing the camera, every vertex on the
// first of two bound joints.
SG::SGBaseNode* AddGridLocked(int count)
{
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    SceneObj::VertexInfo vertices;
    vertices.reserve(static_cast<std::size_t>(side) * side);
    SceneObj::WeightInfo weights;
    weights.reserve(vertices.capacity() * 4);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            SceneObj::VertexRecord v;
            v.position[0] = static_cast<float>(-4.0 + 8.0 * i / (side - 1));
            v.position[1] = static_cast<float>(-4.0 + 8.0 * j / (side - 1));
            v.normal[2] = 1;
            v.color[0] = v.color[3] = 1;
            v.jointIndices[1] = 1;
            v.jointWeights[0] = 1;
            vertices.push_back(v);
            weights.insert(weights.end(), {{0, 1.0f}, {1, 0.0f}, {0, 0.0f}, {0, 0.0f}});
        }
    SceneObj::PrimitiveInfo quads;
    quads.reserve(static_cast<std::size_t>(side - 1) * (side - 1));
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            const int a = j * side + i;
            quads.push_back({"", "", 0, {a, a + 1, a + side + 1, a + side}});
        }
    SceneObj::bindMatrices bind;
    bind.entries = {{Spine, Math::Mat4x4()}, {Arm, Math::Mat4x4()}};
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    SG::SGBaseNode* node = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Mesh), "Grid" + std::to_string(count), true));
    graph->ConnectByName(graph->GetRootUUID(), "Self", node->GetUUID(), "Parent", false);
    node->SetValueOf("VertexInfos", vertices);
    node->SetValueOf("PrimitiveInfos", quads);
    node->SetValueOf("WeightInfos", weights);
    node->SetValueOf("BindMatrices", bind);
    return node;
}

// The mesh of that size shown alone and in weight painting, the arm joint selected, the mouse over
// the grid's centre.
SG::SGBaseNode* Use(int count)
{
    Renderer::TAVORenderer& renderer = GL->renderer;
    if (Current == count)
        return Meshes[count];
    SilenceStdout silence;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
        if (Spine.empty()) {
            Spine = AddJointLocked("Spine", 0.0);
            Arm = AddJointLocked("Arm", 1.0);
        }
        renderer.SetWeightPaintMode(false);
        for (auto& [size, node] : Meshes) {
            node->SetValueOf("Visible", false);
            node->SetValueOf("SelectedIn", false);
            (void)node->ValueOf<bool>("ForceUpdate");
        }
        if (!Meshes.count(count))
            Meshes[count] = AddGridLocked(count);
        SG::SGBaseNode* mesh = Meshes[count];
        mesh->SetValueOf("Visible", true);
        mesh->SetValueOf("SelectedIn", true);
        (void)mesh->ValueOf<bool>("ForceUpdate");
        for (const std::string& id : {Spine, Arm}) {
            SG::SGBaseNode* joint = graph->GetSGNode(id);
            joint->SetValueOf("SelectedIn", id == Arm);
            (void)joint->ValueOf<bool>("ForceUpdate");
        }
    }
    renderer.FlagStructureChanged();
    renderer.Render();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer.SetWeightPaintMode(true);
        SG::SGBaseNode* arm = SG::SceneGraph::GetInstance()->GetSGNode(Arm);
        arm->SetValueOf("SelectedIn", true);
        (void)arm->ValueOf<bool>("ForceUpdate");
    }
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    SG::SGBaseNode* camera = graph->GetSGNode(graph->GetDefaultCamera());
    const Math::Mat4x4 mvp = camera->ValueOf<Math::Mat4x4>("ProjectionMatrixOut", Math::Mat4x4())
                                 .Multiply(camera->ValueOf<Math::Mat4x4>("ModelViewMatrixOut", Math::Mat4x4()));
    const Math::Vec3 ndc = mvp.TransformPointProjective({0.3, 0.2, 0.0});
    renderer.SetMouse(static_cast<int>((ndc.x + 1) / 2 * Width), static_cast<int>((1 - ndc.y) / 2 * Height));
    renderer.Render();
    Current = count;
    return Meshes[count];
}

bool Painting()
{
    for (auto* r : GL->renderer.GetRenderables())
        if (auto* mesh = dynamic_cast<Renderer::MeshRenderable*>(r); mesh && mesh->IsWeightPainting())
            return true;
    return false;
}

// range(0): vertices; range(1): 1 the button held (a brush step each frame), 0 the same frame without.
void BM_WeightPaintFrame(benchmark::State& state)
{
    SG::SGBaseNode* mesh = Use(static_cast<int>(state.range(0)));
    Renderer::TAVORenderer& renderer = GL->renderer;
    if (!renderer.IsComputeShaderLinked() || !Painting()) {
        state.SkipWithError("no compute program, or the mesh is not weight painting");
        return;
    }
    const bool held = state.range(1) == 1;
    SilenceStdout silence;
    if (held) {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer.SetMouseLeftPressed(true);
    }
    const SceneObj::WeightInfo before = mesh->ValueOf<SceneObj::WeightInfo>("WeightInfos");
    for (auto _ : state) {
        // A frame that draws whether or not the brush changed anything.
        renderer.FlagPoseChanged();
        renderer.Render();
        Bench::OffscreenRenderer::Finish();
    }
    if (held) {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer.SetMouseLeftPressed(false);
    }
    renderer.Render();
    const bool changed = mesh->ValueOf<SceneObj::WeightInfo>("WeightInfos") != before;
    if (held && !changed)
        state.SkipWithError("the brush painted nothing");
    state.SetLabel(held ? "frame with a brush step" : "frame, button up");
    state.counters["vertices"] = static_cast<double>(mesh->ValueOf<SceneObj::VertexInfo>("VertexInfos").size());
}

// The store point of a release after a brush step (the new weight list recorded for undo) beside a
// plain copy of that list.
void BM_ReleaseStorePoint(benchmark::State& state)
{
    SG::SGBaseNode* mesh = Use(static_cast<int>(state.range(0)));
    const bool copyOnly = state.range(1) == 0;
    SceneObj::WeightInfo weights = mesh->ValueOf<SceneObj::WeightInfo>("WeightInfos");
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    SilenceStdout silence;
    float touch = 0.0f;
    for (auto _ : state) {
        if (copyOnly) {
            SceneObj::WeightInfo copy = weights;
            benchmark::DoNotOptimize(copy.data());
            continue;
        }
        state.PauseTiming();
        touch = touch == 0.0f ? 0.5f : 0.0f;
        weights[1].weight = touch; // what a brush step leaves
        {
            std::scoped_lock lock(GlobalSceneMutex);
            mesh->SetValueOf("WeightInfos", weights);
        }
        state.ResumeTiming();
        std::scoped_lock lock(GlobalSceneMutex);
        graph->CreateStorePoint();
    }
    state.SetLabel(copyOnly ? "copy of the weight list" : "store point after a brush step");
    state.counters["records"] = static_cast<double>(weights.size());
}

// Each store point keeps the list it recorded: a bounded number of them.
// Each size's pair side by side.
BENCHMARK(BM_WeightPaintFrame)
    ->Args({10000, 0})->Args({10000, 1})
    ->Args({100000, 0})->Args({100000, 1})
    ->Args({500000, 0})->Args({500000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseStorePoint)->Args({10000, 0})->Args({10000, 1})->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseStorePoint)->Args({100000, 0})->Args({100000, 1})->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseStorePoint)->Args({500000, 0})->Args({500000, 1})->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TAVO::Bench::RegisterAllLibraries();
    GL = std::make_unique<TAVO::Bench::OffscreenRenderer>();
    if (!GL->Start(Width, Height))
        return 1;
    const int result = TAVO::Bench::RunBenchmarks(argc, argv);
    GL.reset();
    return result;
}
