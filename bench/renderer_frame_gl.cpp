// A whole frame of the viewport into an offscreen 1920 × 1080 target, each beside a plain one-pass
// draw of the same triangles into a target of the same size and the window's sample count (4), in
// the same run:
// - an imported skinned character of 30 joints and 6,000 vertices, and one of 150 joints and 100,000
//   vertices, moved before every frame (the joints and the skinning go up again);
// - 4,000 joints without a mesh, moved before every frame.
// The frame holds the scene mutex from its first step to its end: the "hold_ms" counter is that time
// (the frame without the wait for the GPU that the figure includes).
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "bench/support/OffscreenRenderer.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "tests/support/SceneFixtures.h"

#include <QGuiApplication>
#include <QOpenGLExtraFunctions>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace TAVO;

std::unique_ptr<Bench::OffscreenRenderer> GL;
constexpr int Width = 1920, Height = 1080, Samples = 4;

QOpenGLExtraFunctions& F()
{
    return *QOpenGLContext::currentContext()->extraFunctions();
}

// The character of the fixture builder below a scene node under the root, shown by one frame; its
// transform's "TransX" at hand. Replaces the scene of the benchmark before.
struct Character {
    SG::SGAttribute<double>* transX = nullptr;
    double x = 0.0;

    Character(int joints, int vertices)
    {
        SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
        const Testing::CharacterScene character = Testing::BuildCharacter(joints, vertices, 1);
        SilenceStdout silence;
        {
            std::scoped_lock lock(GlobalSceneMutex);
            graph->ClearScene();
            graph->CreateRootNode();
            const std::string scene = graph->CreateNode(ToInt(NodeType::Scene), "Scene", true);
            graph->ConnectByName(graph->GetRootUUID(), "Self", scene, "Parent", false);
            double progress = 0.0;
            std::string text;
            graph->AddSGNodesFromBaseNodes(scene, character.Objects(), &progress, &text);
            transX = graph->GetSGNodeForBaseNode(character.transform)->GetAttributeAs<double>("TransX");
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

void FrameOf(benchmark::State& state, int joints, int vertices)
{
    Character character(joints, vertices);
    SilenceStdout silence;
    double held = 0.0;
    for (auto _ : state)
        character.MovedFrame(held);
    state.counters["hold_ms"] = held / static_cast<double>(state.iterations());
    state.counters["joints"] = GL->renderer.GetJointCount();
}

// The reference: the same triangles (the fixture's vertex grid, three vertices each) drawn once with
// a position-only program into a 4-sample colour and depth target of the same size, cleared first.
class PlainDraw {
public:
    explicit PlainDraw(int vertices)
    {
        std::vector<float> positions;
        for (int i = 0; i + 2 < vertices; i += 3)
            for (int k = i; k < i + 3; ++k) {
                positions.push_back(static_cast<float>(k % 100) * 0.01f);
                positions.push_back(static_cast<float>(k / 100) * 0.01f + 1.0f);
                positions.push_back(0.0f);
            }
        count = static_cast<GLsizei>(positions.size() / 3);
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
        F().glGenRenderbuffers(2, buffers);
        F().glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        F().glRenderbufferStorageMultisample(GL_RENDERBUFFER, Samples, GL_RGBA8, Width, Height);
        F().glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        F().glRenderbufferStorageMultisample(GL_RENDERBUFFER, Samples, GL_DEPTH24_STENCIL8, Width, Height);
        F().glGenFramebuffers(1, &fbo);
        F().glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        F().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        F().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        F().glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~PlainDraw()
    {
        F().glDeleteFramebuffers(1, &fbo);
        F().glDeleteRenderbuffers(2, buffers);
        F().glDeleteBuffers(1, &vbo);
        F().glDeleteVertexArrays(1, &vao);
        F().glDeleteProgram(program);
    }
    void Run()
    {
        // A perspective view with the grid in the middle of the target.
        static const float mvp[16] = {1.2f, 0, 0, 0, 0, 2.1f, 0, 0, 0, 0, -1.0f, -1.0f, -0.6f, -3.0f, 3.0f, 4.0f};
        F().glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        F().glViewport(0, 0, Width, Height);
        F().glEnable(GL_DEPTH_TEST);
        F().glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
        F().glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        F().glUseProgram(program);
        F().glUniformMatrix4fv(F().glGetUniformLocation(program, "mvp"), 1, GL_FALSE, mvp);
        F().glBindVertexArray(vao);
        F().glDrawArrays(GL_TRIANGLES, 0, count);
        F().glBindVertexArray(0);
        F().glUseProgram(0);
        F().glBindFramebuffer(GL_FRAMEBUFFER, 0);
        Bench::OffscreenRenderer::Finish();
    }

private:
    GLuint program = 0, vao = 0, vbo = 0, fbo = 0;
    GLuint buffers[2] = {};
    GLsizei count = 0;
};

void PlainDrawOf(benchmark::State& state, int vertices)
{
    PlainDraw draw(vertices);
    for (auto _ : state)
        draw.Run();
    state.counters["triangles"] = vertices / 3;
}

void BM_FrameReferencePlainDraw6k(benchmark::State& state) { PlainDrawOf(state, 6000); }
void BM_FrameCharacter30Joints6k(benchmark::State& state) { FrameOf(state, 30, 6000); }
void BM_FrameReferencePlainDraw100k(benchmark::State& state) { PlainDrawOf(state, 100000); }
void BM_FrameCharacter150Joints100k(benchmark::State& state) { FrameOf(state, 150, 100000); }
// 4,000 joints and no mesh: the reference draws nothing but the clear.
void BM_FrameReferencePlainDrawEmpty(benchmark::State& state) { PlainDrawOf(state, 0); }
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
    GL = std::make_unique<TAVO::Bench::OffscreenRenderer>();
    if (!GL->Start(Width, Height))
        return 1;
    const int result = TAVO::Bench::RunBenchmarks(argc, argv);
    GL.reset();
    return result;
}
