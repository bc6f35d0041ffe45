// The frame with a skinned character under an offscreen OpenGL 4.3 core context (Mesa's llvmpipe
// here): 100k vertices bound to two of 150 joints each, posed every frame (the joint matrices go up
// again), beside the test renderer's single triangle and the default scene's frame in the same run.
// Every frame ends with glFinish, so the figures include the drawing itself.
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "bench/support/OffscreenRenderer.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/renderables/MeshRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "tests/support/SceneFixtures.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace TAVO;

std::unique_ptr<Bench::OffscreenRenderer> GL;

void BM_TestRendererTriangleFrame(benchmark::State& state)
{
    for (auto _ : state) {
        GL->triangle.Render();
        Bench::OffscreenRenderer::Finish();
    }
}

void BM_RendererFrameDefaultScene(benchmark::State& state)
{
    for (auto _ : state) {
        GL->renderer.Render();
        Bench::OffscreenRenderer::Finish();
    }
}

void AddCharacter()
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    const Testing::CharacterScene character = Testing::BuildCharacter(150, 100000, 2);
    SilenceStdout silence;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        double progress = 0.0;
        std::string text;
        // A scene node below the root, as an import puts it, so that the renderables' walk finds the
        // character. (A plain node has no "Parent" to hang it from the root by.)
        const std::string scene = graph->CreateNode(ToInt(NodeType::Scene), "Scene", true);
        graph->ConnectByName(graph->GetRootUUID(), "Self", scene, "Parent", false);
        graph->AddSGNodesFromBaseNodes(scene, character.Objects(), &progress, &text);
    }
    GL->renderer.FlagStructureChanged();
    GL->renderer.Render(); // builds the renderables (splits the mesh)
}

void BM_RendererFrameSkinnedMesh100k(benchmark::State& state)
{
    static bool added = false;
    if (!added) {
        AddCharacter();
        added = true;
    }
    SilenceStdout silence;
    for (auto _ : state) {
        GL->renderer.FlagPoseChanged();
        GL->renderer.Render();
        Bench::OffscreenRenderer::Finish();
    }
    int vertices = 0, skinned = 0;
    for (auto* r : GL->renderer.GetRenderables())
        if (auto* mesh = dynamic_cast<Renderer::MeshRenderable*>(r))
            for (auto* part : mesh->GetMeshParts()) {
                vertices += part->GetVertexCount();
                skinned += part->IsSkinning() ? 1 : 0;
            }
    state.counters["mesh_vertices"] = vertices;
    state.counters["skinned_parts"] = skinned;
}

// The references first, so the figures of a group come from the same stretch of the run.
BENCHMARK(BM_TestRendererTriangleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererFrameDefaultScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererFrameSkinnedMesh100k)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TAVO::Bench::RegisterAllLibraries();
    GL = std::make_unique<TAVO::Bench::OffscreenRenderer>();
    if (!GL->Start(1280, 720))
        return 1;
    const int result = TAVO::Bench::RunBenchmarks(argc, argv);
    GL.reset();
    return result;
}
