// The ghost refresh under an offscreen OpenGL 4.3 core context: packing and uploading the joint
// matrices of 100 ghost frames of a 65-joint character, beside a bare upload of the same bytes into
// a buffer of the same size (the reference of the same run). Both end with glFinish.
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "bench/support/OffscreenRenderer.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/renderables/GhostGlobalRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGSkel.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace TAVO;
using Clock = std::chrono::steady_clock;

constexpr int kJoints = 65;
constexpr int kFrames = 100;

void Finish()
{
    // Blocks until the GPU has completed every command issued so far. It needs a current context,
    // since currentContext() is null without one.
    QOpenGLContext::currentContext()->functions()->glFinish();
}

// A skeleton node whose ghost record holds kFrames frames of kJoints joints.
void AddGhostCharacter()
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    // Held to the end of the function, so the node is created and its record filled under one hold
    // of the scene mutex.
    std::scoped_lock lock(GlobalSceneMutex);
    auto* skeleton = dynamic_cast<SG::SGSkel*>(graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Skeleton), "Skel", true)));
    IKSolver::ghosts& ghosts = skeleton->GetSkelData();
    ghosts.start = 0;
    // The range is inclusive: 0 to 99 for 100 frames.
    ghosts.end = kFrames - 1;
    ghosts.jointCount = kJoints;
    for (int f = 0; f < kFrames; ++f) {
        IKSolver::posture pose;
        for (int j = 0; j < kJoints; ++j) {
            char name[16];
            // Each joint needs its own key, J000 to J064, or a later matrix would overwrite an
            // earlier one in the posture.
            std::snprintf(name, sizeof name, "J%03d", j);
            Math::Mat4x4 m;
            // Makes the matrices differ by joint and frame: joint 64 of frame 99 gets 6.4 here and
            // 0.99 below.
            m.m[12] = j * 0.1;
            m.m[13] = f * 0.01;
            pose.matrices[name] = m;
        }
        ghosts.postures.emplace_back(f, pose);
    }
}

void BM_UpdateGhostTransformsBesideBareUpload(benchmark::State& state)
{
    SilenceStdout quiet;
    std::unique_ptr<Renderer::GhostGlobalRenderable> ghosts;
    {
        // The block ends this hold before the loop, which takes the mutex again in each pass.
        std::scoped_lock lock(GlobalSceneMutex);
        ghosts = std::make_unique<Renderer::GhostGlobalRenderable>(nullptr);
    }
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    // 100 x 65 x 16 = 104,000 floats, or 416,000 bytes per upload.
    const std::vector<float> bytes(static_cast<std::size_t>(kFrames) * kJoints * 16, 1.0f);
    GLuint buffer = 0;
    gl->glGenBuffers(1, &buffer);
    gl->glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    // Storage is allocated once, outside the timed loop, so a pass pays only for writing into it.
    gl->glBufferData(GL_TEXTURE_BUFFER, 16777216, nullptr, GL_DYNAMIC_DRAW);
    gl->glBindBuffer(GL_TEXTURE_BUFFER, 0);
    std::chrono::duration<double> refresh{0}, upload{0};
    for (auto _ : state) {
        const auto started = Clock::now();
        gl->glBindBuffer(GL_TEXTURE_BUFFER, buffer);
        gl->glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(bytes.size() * sizeof(float)), bytes.data());
        gl->glBindBuffer(GL_TEXTURE_BUFFER, 0);
        // Drains the bare upload before the middle timestamp; otherwise its unfinished work would
        // be charged to the refresh.
        Finish();
        const auto middle = Clock::now();
        {
            std::scoped_lock lock(GlobalSceneMutex);
            ghosts->UpdateGhostTransforms();
        }
        Finish();
        const auto done = Clock::now();
        upload += middle - started;
        refresh += done - middle;
        // The reported time covers both halves together; only the counters below tell them apart.
        state.SetIterationTime(std::chrono::duration<double>(done - started).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bare upload ms"] = 1e3 * upload.count() / n;
    state.counters["UpdateGhostTransforms ms"] = 1e3 * refresh.count() / n;
    // A quotient of totals, so the iteration count cancels: 2 ms against 0.5 ms gives 4.
    state.counters["ratio"] = refresh.count() / upload.count();
    state.SetLabel("65 joints x 100 frames");
    gl->glDeleteBuffers(1, &buffer);
    std::scoped_lock lock(GlobalSceneMutex);
    // Reset by hand because locals are destroyed in reverse order: the lock would be released
    // before the renderable's destructor ran.
    ghosts.reset();
}
BENCHMARK(BM_UpdateGhostTransformsBesideBareUpload)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TAVO::Bench::RegisterAllLibraries();
    auto gl = std::make_unique<TAVO::Bench::OffscreenRenderer>();
    if (!gl->Start(1280, 720))
        return 1;
    // Done once here because the library may call the benchmark function several times, and each
    // call would add another skeleton.
    AddGhostCharacter();
    return TAVO::Bench::RunBenchmarks(argc, argv);
}
