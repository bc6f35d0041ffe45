// The renderer's frame under an offscreen OpenGL 4.3 core context (Mesa's llvmpipe here): the default
// scene, and the default scene with 4,000 instanced joints (shown, and hidden), each paired with the test renderer's
// single triangle in the same run (the bare cost of one frame of the same protocol). Every frame ends
// with glFinish, so the figures include the drawing itself.
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "bench/support/BenchMain.h"
#include "bench/support/OffscreenRenderer.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/core/TAVORenderer.h"
#include "renderer/core/TestRenderer.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace {

using TAVO::Renderer::TAVORenderer;
using TAVO::Renderer::TestOpenGLRenderer;

constexpr int Width = 1280;
constexpr int Height = 720;

// Made once per process: the renderer sets itself up on its first frame only.
TAVORenderer* Renderer = nullptr;
TestOpenGLRenderer* Triangle = nullptr;

void Finish()
{
    QOpenGLContext::currentContext()->functions()->glFinish();
}

void BM_TestRendererTriangleFrame(benchmark::State& state)
{
    for (auto _ : state) {
        Triangle->Render();
        Finish();
    }
}

void BM_RendererFrameDefaultScene(benchmark::State& state)
{
    for (auto _ : state) {
        Renderer->Render();
        Finish();
    }
}

// 4,000 joints in a 64 × 63 grid half a unit above the floor, each under one root joint.
void AddJoints()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    TAVO::SG::SceneGraph* graph = TAVO::SG::SceneGraph::GetInstance();
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    const int kind = TAVO::ToInt(TAVO::NodeType::Joint);
    const std::string root = graph->CreateNode(kind, "BenchRoot", true);
    for (int i = 0; i < 3999; ++i) {
        TAVO::SG::SGBaseNode* joint = graph->GetSGNode(graph->CreateNode(kind, "BenchJoint", true));
        joint->SetValueOf("TransX", (i % 64 - 32) * 0.1);
        joint->SetValueOf("TransY", 0.5);
        joint->SetValueOf("TransZ", (i / 64 - 32) * 0.1);
        joint->SetValueOf<std::string>("Parent", root);
    }
}

void BM_RendererFrame4000Joints(benchmark::State& state)
{
    AddJoints();
    Renderer->FlagStructureChanged();
    Renderer->Render(); // builds the renderables
    for (auto _ : state) {
        Renderer->Render();
        Finish();
    }
    state.counters["joints"] = Renderer->GetJointCount();
}

// The same scene with "JointVisible" off: the gather and the packing still run every frame, the
// joints are not drawn (the scene side of the frame apart from the software rasteriser's work).
void BM_RendererFrame4000JointsHidden(benchmark::State& state)
{
    AddJoints();
    TAVO::SG::SceneGraph* graph = TAVO::SG::SceneGraph::GetInstance();
    TAVO::SG::SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode());
    settings->SetValueOf("JointVisible", false);
    Renderer->FlagStructureChanged();
    Renderer->Render();
    for (auto _ : state) {
        Renderer->Render();
        Finish();
    }
    settings->SetValueOf("JointVisible", true);
}

// The triangle first in each pair, so both figures of a pair come from the same stretch of the run.
BENCHMARK(BM_TestRendererTriangleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererFrameDefaultScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererFrame4000Joints)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererFrame4000JointsHidden)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TAVO::Bench::RegisterAllLibraries();
    auto gl = std::make_unique<TAVO::Bench::OffscreenRenderer>();
    if (!gl->Start(Width, Height))
        return 1;
    Renderer = &gl->renderer;
    Triangle = &gl->triangle;
    return TAVO::Bench::RunBenchmarks(argc, argv);
}
