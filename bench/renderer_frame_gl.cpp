// A whole frame of the viewport, each beside a plain one-pass draw of the same triangles through the
// same view, in the same run. Both end in one target: a 1920 × 1080 window of the program's own
// format (4 samples), which is what the frame's final copy meets in the running program; neither
// side presents it. The scene is the default scene (its camera, grid and helpers) with:
// - a skinned body (torso, head, arms and legs; bench/support/ImportedCharacter.h) of 30 joints and
//   about 6,000 vertices, and one of 150 joints and about 100,000 vertices, written as a GLB and
//   imported through the asset loader, moved before every frame (the joints and the skinning go up
//   again);
// - 4,000 joints without a mesh, moved before every frame;
// viewed as a user frames a character: the whole of it in view, from the front, a little above and
// to the side.
// The frame holds the scene mutex from its first step to its end: the "hold_ms" counter is that time
// (the frame without the wait for the GPU that the figure includes). The references' "covered_share"
// is the share of the target's pixels the character covers.
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "bench/support/ImportedCharacter.h"
#include "bench/support/OffscreenRenderer.h"
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "scenegraph/core/SGBaseNode.h"
#include "tests/support/SceneFixtures.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLExtraFunctions>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace TAVO;

std::unique_ptr<Bench::OffscreenRenderer> GL;
std::unique_ptr<QWindow> Target;
constexpr int Width = 1920, Height = 1080, Samples = 4;

QOpenGLExtraFunctions& F()
{
    return *QOpenGLContext::currentContext()->extraFunctions();
}

// Aims the default camera at the box of the character's joints and triangles.
void FrameCharacterInView(const Testing::CharacterScene& character, const std::vector<float>& triangles)
{
    std::vector<float> points = triangles;
    character.transform->UpdateWorld(Math::Mat4x4());
    for (const auto& joint : character.skeleton.joints) {
        const Math::Vec3 p = joint->GetWorldTransform().GetTranslation();
        points.insert(points.end(), {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    }
    Bench::FrameInDefaultCamera(points);
}

// A character in a new default scene, framed by its camera and shown by one frame; its top transform's
// "TransX" at hand. With vertices, the body imported from a GLB (bench/support/ImportedCharacter.h);
// without, the fixture builder's skeleton alone, added as an import adds it. Replaces the scene of
// the benchmark before; error says why it could not be made.
struct Character {
    SG::SGAttribute<double>* transX = nullptr;
    double x = 0.0;
    std::vector<float> triangles; // as the frame shows them
    std::size_t vertices = 0;     // the mesh's, as imported
    std::string error;

    Character(int joints, int vertexCount)
    {
        SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
        SilenceStdout silence;
        std::string top;
        if (vertexCount > 0) {
            SG::SceneGraph::NewScene();
            Bench::ImportedCharacter body;
            if (!Bench::ImportSkinnedBody(joints, vertexCount, body, error))
                return;
            triangles = body.Triangles();
            vertices = body.mesh->GetVertexInfos().size();
            Bench::FrameInDefaultCamera(triangles);
            top = body.root;
        } else {
            const Testing::CharacterScene character = Testing::BuildCharacter(joints, 0, 1);
            SG::SceneGraph::NewScene();
            FrameCharacterInView(character, triangles);
            std::scoped_lock lock(GlobalSceneMutex);
            double progress = 0.0;
            std::string text;
            graph->AddSGNodesFromBaseNodes(graph->GetDefaultScene(), character.Objects(), &progress, &text);
            top = graph->GetSGNodeForBaseNode(character.transform)->GetUUID();
        }
        {
            std::scoped_lock lock(GlobalSceneMutex);
            SG::SGBaseNode* node = graph->GetSGNode(top);
            transX = node ? node->GetAttributeAs<double>("TransX") : nullptr;
        }
        if (!transX) {
            error = "the character has no top transform";
            return;
        }
        GL->renderer.SGReInitialized();
        GL->renderer.Render();
        Bench::OffscreenRenderer::Finish();
    }
    // One frame after the character moved (the controller raises the pose flag after a move).
    void MovedFrame(double& held)
    {
        {
            std::scoped_lock lock(GlobalSceneMutex);
            transX->SetValue(x += 0.0001);
        }
        GL->renderer.FlagPoseChanged();
        const auto start = std::chrono::steady_clock::now();
        GL->renderer.Render();
        held += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        Bench::OffscreenRenderer::Finish();
    }
};

// The view the frame draws through: the default camera's projection × view, as the renderer reads it.
Math::Mat4x4 CameraViewProjection()
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGBaseNode* camera = graph->GetSGNode(graph->GetDefaultCamera());
    return camera->ValueOf<Math::Mat4x4>("ProjectionMatrixOut", Math::Mat4x4())
        .Multiply(camera->ValueOf<Math::Mat4x4>("ModelViewMatrixOut", Math::Mat4x4()));
}

// The sample count of the target both sides end in (the context's default framebuffer).
int TargetSamples()
{
    GLint samples = 0;
    F().glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
    F().glGetIntegerv(GL_SAMPLES, &samples);
    return samples;
}

void FrameOf(benchmark::State& state, int joints, int vertices)
{
    Character character(joints, vertices);
    if (!character.error.empty()) {
        state.SkipWithError(character.error.c_str());
        return;
    }
    SilenceStdout silence;
    double held = 0.0;
    for (auto _ : state)
        character.MovedFrame(held);
    state.counters["hold_ms"] = held / static_cast<double>(state.iterations());
    state.counters["joints"] = GL->renderer.GetJointCount();
    state.counters["vertices"] = static_cast<double>(character.vertices);
    state.counters["samples"] = TargetSamples();
}

// The share of the target's pixels the last draw changed from the clear colour (read back resolved).
double CoveredShare(const float clear[3])
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(Width) * Height * 4);
    F().glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
    F().glPixelStorei(GL_PACK_ALIGNMENT, 1);
    F().glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::size_t covered = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        int differs = 0;
        for (int c = 0; c < 3; ++c)
            differs = std::max(differs, std::abs(static_cast<int>(pixels[i + static_cast<std::size_t>(c)]) - static_cast<int>(std::lround(clear[c] * 255.0f))));
        covered += differs > 2 ? 1 : 0;
    }
    return static_cast<double>(covered) / (static_cast<double>(Width) * Height);
}

// The reference: the frame's triangles drawn once with a position-only
// program through the camera's view into the same target, its colour and depth cleared first.
class PlainDraw {
public:
    static constexpr float Clear[3] = {0.3f, 0.3f, 0.3f};

    explicit PlainDraw(const std::vector<float>& positions, const Math::Mat4x4& view)
    {
        count = static_cast<GLsizei>(positions.size() / 3);
        for (int i = 0; i < 16; ++i)
            mvp[i] = static_cast<float>(view.m[i]);
        const char* vertex = "#version 430 core\nlayout(location = 0) in vec3 p;\nuniform mat4 mvp;\n"
                             "void main() { gl_Position = mvp * vec4(p, 1.0); }\n";
        const char* pixel = "#version 430 core\nout vec4 colour;\nvoid main() { colour = vec4(0.8, 0.7, 0.6, 1.0); }\n";
        program = F().glCreateProgram();
        for (auto [kind, source] : {std::pair{GLenum(GL_VERTEX_SHADER), vertex}, std::pair{GLenum(GL_FRAGMENT_SHADER), pixel}}) {
            const GLuint shader = F().glCreateShader(kind);
            F().glShaderSource(shader, 1, &source, nullptr);
            F().glCompileShader(shader);
            F().glAttachShader(program, shader);
            F().glDeleteShader(shader);
        }
        F().glLinkProgram(program);
        F().glGenVertexArrays(1, &vao);
        F().glBindVertexArray(vao);
        F().glGenBuffers(1, &vbo);
        F().glBindBuffer(GL_ARRAY_BUFFER, vbo);
        F().glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(float)), positions.data(),
                         GL_STATIC_DRAW);
        F().glEnableVertexAttribArray(0);
        F().glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        F().glBindVertexArray(0);
    }
    ~PlainDraw()
    {
        F().glDeleteBuffers(1, &vbo);
        F().glDeleteVertexArrays(1, &vao);
        F().glDeleteProgram(program);
    }
    void Run()
    {
        F().glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
        F().glViewport(0, 0, Width, Height);
        // Its own state: the frame before it leaves the stencil test on (as its passes need it),
        // which would refuse every fragment after the first iteration's.
        F().glDisable(GL_STENCIL_TEST);
        F().glDisable(GL_SCISSOR_TEST);
        F().glDisable(GL_BLEND);
        F().glEnable(GL_DEPTH_TEST);
        F().glDepthFunc(GL_LESS);
        F().glDepthMask(GL_TRUE);
        F().glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        F().glClearColor(Clear[0], Clear[1], Clear[2], 1.0f);
        F().glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        F().glUseProgram(program);
        // The camera's matrix is row-major in the column-vector form.
        F().glUniformMatrix4fv(F().glGetUniformLocation(program, "mvp"), 1, GL_TRUE, mvp);
        F().glBindVertexArray(vao);
        F().glDrawArrays(GL_TRIANGLES, 0, count);
        F().glBindVertexArray(0);
        F().glUseProgram(0);
        Bench::OffscreenRenderer::Finish();
    }

private:
    GLuint program = 0, vao = 0, vbo = 0;
    GLsizei count = 0;
    float mvp[16] = {};
};

// The reference of the frame of that character: the same scene is built and framed first, so the
// view is the one the frame draws through.
void PlainDrawOf(benchmark::State& state, int joints, int vertices)
{
    const Character character(joints, vertices);
    if (!character.error.empty()) {
        state.SkipWithError(character.error.c_str());
        return;
    }
    PlainDraw draw(character.triangles, CameraViewProjection());
    for (auto _ : state)
        draw.Run();
    state.counters["triangles"] = static_cast<double>(character.triangles.size() / 9);
    state.counters["vertices"] = static_cast<double>(character.vertices);
    state.counters["covered_share"] = CoveredShare(PlainDraw::Clear);
    state.counters["samples"] = TargetSamples();
}

void BM_FrameReferencePlainDraw6k(benchmark::State& state) { PlainDrawOf(state, 30, 6000); }
void BM_FrameCharacter30Joints6k(benchmark::State& state) { FrameOf(state, 30, 6000); }
void BM_FrameReferencePlainDraw100k(benchmark::State& state) { PlainDrawOf(state, 150, 100000); }
void BM_FrameCharacter150Joints100k(benchmark::State& state) { FrameOf(state, 150, 100000); }
// 4,000 joints and no mesh: the reference draws nothing but the clear.
void BM_FrameReferencePlainDrawEmpty(benchmark::State& state) { PlainDrawOf(state, 4000, 0); }
void BM_Frame4000JointsNoMesh(benchmark::State& state) { FrameOf(state, 4000, 0); }

// Each reference right before its frame.
BENCHMARK(BM_FrameReferencePlainDraw6k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCharacter30Joints6k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameReferencePlainDraw100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCharacter150Joints100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameReferencePlainDrawEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame4000JointsNoMesh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TAVO::Bench::RegisterAllLibraries();
    // The target: a window of the program's surface format (4 samples, no swap interval).
    QSurfaceFormat format = TAVO::Bench::OffscreenRenderer::Format();
    format.setSamples(Samples);
    format.setSwapInterval(0);
    Target = std::make_unique<QWindow>();
    Target->setSurfaceType(QSurface::OpenGLSurface);
    Target->setFormat(format);
    Target->setGeometry(0, 0, Width, Height);
    Target->show();
    QElapsedTimer waited;
    waited.start();
    while (!Target->isExposed() && waited.elapsed() < 5000)
        QGuiApplication::processEvents(QEventLoop::AllEvents, 50);
    GL = std::make_unique<TAVO::Bench::OffscreenRenderer>();
    if (!Target->isExposed() || !GL->Start(Width, Height, Target.get()))
        return 1;
    if (const int samples = TargetSamples(); samples != Samples) {
        std::fprintf(stderr, "The target window has %d samples, not %d.\n", samples, Samples);
        return 1;
    }
    const int result = TAVO::Bench::RunBenchmarks(argc, argv);
    GL.reset();
    Target.reset();
    return result;
}
