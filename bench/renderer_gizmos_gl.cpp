// Gizmo drawing under an offscreen OpenGL 4.3 core context, at 1, 1,000 and 100,000 translate gizmos.
// Each figure is paired with its reference in the same run:
// - the instance upload (packing matrices and records, two invalidating mapped writes) beside the
//   bare upload of the same bytes into two buffers of their own;
// - the whole drawing (camera placement of every gizmo, the upload, 19 instanced draws) beside the
//   same bare upload: what the drawing costs beyond moving its bytes; with the placement alone and
//   the drawing into one pixel (no fill) beside it, to show where the time goes on a software
//   rasteriser, where every gizmo covers a tenth of the frame.
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "bench/support/BenchMain.h"
#include "bench/support/OffscreenRenderer.h"
#include "core/Globals.h"
#include "core/utils/GLUtils.h"
#include "renderer/gizmos/GizmoHandler.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/objects/BaseRenderObject.h"
#include "tests/renderer/StandInRenderable.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

using TAVO::Renderer::GizmoHandler;
using TAVO::Testing::StandIn;

TAVO::Renderer::TAVORenderer* Shared = nullptr;

// n translate gizmos on a grid in front of the default camera, the first one active and held on X.
struct GizmoScene {
    GizmoHandler& handler = Shared->GetGizmoHandler();
    std::vector<std::unique_ptr<StandIn>> owners;

    explicit GizmoScene(int n)
    {
        std::scoped_lock lock(TAVO::GlobalSceneMutex);
        handler.ClearGizmos();
        for (int i = 0; i < n; ++i) {
            owners.push_back(TAVO::Testing::GizmoOwner({(i % 300) * 0.1 - 15, (i / 300 % 300) * 0.1, -(i / 90000) * 1.0}));
            auto* gizmo = handler.CreateTranslate3DGizmo(owners.back().get(), nullptr);
            if (i == 0) {
                handler.SetActive(gizmo);
                gizmo->SetAxisMask({1, 0, 0});
            }
        }
    }
    ~GizmoScene()
    {
        std::scoped_lock lock(TAVO::GlobalSceneMutex);
        handler.ClearGizmos();
    }
};

// The reference: the same bytes (16 and 24 floats per gizmo) written through the same mapped upload
// into two buffers of their own.
struct BareUpload {
    GLuint buffers[2] = {0, 0}, textures[2] = {0, 0};
    std::vector<float> matrices, records;

    explicit BareUpload(int n) : matrices(16 * static_cast<std::size_t>(n), 0.5f), records(24 * static_cast<std::size_t>(n), 0.5f)
    {
        TAVO::Common::CreateTextureBuffer(buffers[0], textures[0], static_cast<int>(matrices.size()));
        TAVO::Common::CreateTextureBuffer(buffers[1], textures[1], static_cast<int>(records.size()));
    }
    ~BareUpload()
    {
        QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
        gl->glDeleteTextures(2, textures);
        gl->glDeleteBuffers(2, buffers);
    }
    void Run()
    {
        TAVO::Common::WriteTextureBuffer(buffers[0], matrices.data(), matrices.size());
        TAVO::Common::WriteTextureBuffer(buffers[1], records.data(), records.size());
    }
};

void BM_GizmoReferenceUpload(benchmark::State& state)
{
    BareUpload upload(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        upload.Run();
        TAVO::Bench::OffscreenRenderer::Finish();
    }
}

void BM_GizmoUpload(benchmark::State& state)
{
    GizmoScene scene(static_cast<int>(state.range(0)));
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    for (auto _ : state) {
        scene.handler.UploadInstanceData();
        TAVO::Bench::OffscreenRenderer::Finish();
    }
    state.counters["gizmos"] = static_cast<double>(scene.handler.GetTranslate3DGizmos().Size());
}

void BM_GizmoDraw(benchmark::State& state)
{
    GizmoScene scene(static_cast<int>(state.range(0)));
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    const TAVO::Math::Vec3 eye{0, 15, 40}, target{0, 15, 0}, up{0, 1, 0};
    std::uint64_t calls = 0;
    for (auto _ : state) {
        const std::uint64_t before = TAVO::Renderer::RenderObjectDrawCalls.load();
        scene.handler.Draw(nullptr, eye, target, up, false);
        TAVO::Bench::OffscreenRenderer::Finish();
        calls = TAVO::Renderer::RenderObjectDrawCalls.load() - before;
    }
    state.counters["gizmos"] = static_cast<double>(scene.handler.GetTranslate3DGizmos().Size());
    state.counters["draw calls"] = static_cast<double>(calls);
}

// The drawing's two other costs apart: the per-frame camera placement of every gizmo (CPU only), and
// the drawing into a one-pixel viewport (placement, upload and vertex work without the software
// rasteriser's fill of overlapping gizmos).
void BM_GizmoPlacement(benchmark::State& state)
{
    GizmoScene scene(static_cast<int>(state.range(0)));
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    for (auto _ : state)
        for (const auto& entry : scene.handler.GetTranslate3DGizmos())
            entry.gizmo->UpdateForCamera({0, 15, 40}, {0, 15, 0});
}

void BM_GizmoDrawOnePixel(benchmark::State& state)
{
    GizmoScene scene(static_cast<int>(state.range(0)));
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    GLint viewport[4];
    gl->glGetIntegerv(GL_VIEWPORT, viewport);
    gl->glViewport(0, 0, 1, 1);
    for (auto _ : state) {
        scene.handler.Draw(nullptr, {0, 15, 40}, {0, 15, 0}, {0, 1, 0}, false);
        TAVO::Bench::OffscreenRenderer::Finish();
    }
    gl->glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TAVO::Bench::RegisterAllLibraries();
    auto gl = std::make_unique<TAVO::Bench::OffscreenRenderer>();
    if (!gl->Start(640, 480))
        return 1;
    Shared = &gl->renderer;
    // Per count the reference first, then its two figures, so each trio comes from one stretch of the run.
    for (int n : {1, 1000, 100000})
        for (auto [name, run] : {std::pair{"BM_GizmoReferenceUpload", &BM_GizmoReferenceUpload},
                                 std::pair{"BM_GizmoUpload", &BM_GizmoUpload}, std::pair{"BM_GizmoDraw", &BM_GizmoDraw},
                                 std::pair{"BM_GizmoPlacement", &BM_GizmoPlacement},
                                 std::pair{"BM_GizmoDrawOnePixel", &BM_GizmoDrawOnePixel}})
            benchmark::RegisterBenchmark(name, run)->Arg(n)->Unit(benchmark::kMicrosecond);
    return TAVO::Bench::RunBenchmarks(argc, argv);
}
