// A whole frame of the viewport, each beside a plain one-pass draw of the same triangles through the
// same view, in the same run. Both end in one target: a 1920 × 1080 window of the program's own
// format (4 samples), which is what the frame's final copy meets in the running program; neither
// side presents it. The scene is the default scene (its camera, grid and helpers) with:
// - an imported skinned character of 30 joints and 6,000 vertices, and one of 150 joints and 100,000
//   vertices, moved before every frame (the joints and the skinning go up again);
// - 4,000 joints without a mesh, moved before every frame;
// viewed as a user frames a character: the whole of it in view, from the front, a little above and
// to the side.
// The frame holds the scene mutex from its first step to its end: the "hold_ms" counter is that time
// (the frame without the wait for the GPU that the figure includes).
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "bench/support/OffscreenRenderer.h"
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/camera/Camera.h"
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

// The fixture's triangles where the frame shows them: it is in its bind pose, so skinning leaves every
// vertex where it is. Three floats a vertex, three vertices a triangle.
std::vector<float> MeshTriangles(const Testing::CharacterScene& character)
{
    const SceneObj::VertexInfo& vertices = character.mesh->GetVertexInfos();
    std::vector<float> positions;
    for (const SceneObj::PrimitiveRecord& primitive : character.mesh->GetPrimitiveInfos())
        for (const int32_t index : primitive.indices) {
            const float* p = vertices[static_cast<std::size_t>(index)].position;
            positions.insert(positions.end(), {p[0], p[1], p[2]});
        }
    return positions;
}

// Aims the default camera at the box of the character's joints and triangles from the front, a
// little above and to the right, near enough that the whole box fills the view's height.
void FrameCharacterInView(const Testing::CharacterScene& character, const std::vector<float>& triangles)
{
    Math::Vec3 low(1e30, 1e30, 1e30), high(-1e30, -1e30, -1e30);
    const auto grow = [&](const Math::Vec3& p) {
        low = Math::Vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Math::Vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    };
    character.transform->UpdateWorld(Math::Mat4x4());
    for (const auto& joint : character.skeleton.joints)
        grow(joint->GetWorldTransform().GetTranslation());
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3)
        grow(Math::Vec3(triangles[i], triangles[i + 1], triangles[i + 2]));
    const Math::Vec3 center = low.Add(high).Scale(0.5);
    const double radius = std::max(high.Subtract(low).Length() * 0.5, 0.5);
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    SG::SGBaseNode* camera = graph->GetSGNode(graph->GetDefaultCamera());
    const auto* object = dynamic_cast<const SceneObj::Camera*>(camera->GetObject().get());
    const double halfFov = 0.5 * object->GetFieldOfView() * 3.14159265358979 / 180.0;
    Math::Vec3 direction(0.35, 0.25, 1.0);
    direction.Normalize();
    const Math::Vec3 eye = center.Add(direction.Scale(radius / std::sin(halfFov)));
    std::scoped_lock lock(GlobalSceneMutex);
    for (const auto& [name, value] : {std::pair{"Eye", eye}, std::pair{"Center", center}}) {
        camera->SetValueOf(name, value);
        camera->GetAttribute(name)->MarkDirty();
    }
    (void)camera->ValueOf<bool>("ForceUpdate");
}

// The character of the fixture builder imported into a new default scene and framed by its camera,
// shown by one frame; its transform's "TransX" at hand. Replaces the scene of the benchmark before.
struct Character {
    SG::SGAttribute<double>* transX = nullptr;
    double x = 0.0;
    std::vector<float> triangles; // as the frame shows them

    Character(int joints, int vertices)
    {
        SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
        const Testing::CharacterScene character = Testing::BuildCharacter(joints, vertices, 1);
        triangles = MeshTriangles(character);
        SilenceStdout silence;
        SG::SceneGraph::NewScene();
        FrameCharacterInView(character, triangles);
        {
            std::scoped_lock lock(GlobalSceneMutex);
            double progress = 0.0;
            std::string text;
            graph->AddSGNodesFromBaseNodes(graph->GetDefaultScene(), character.Objects(), &progress, &text);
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
    SilenceStdout silence;
    double held = 0.0;
    for (auto _ : state)
        character.MovedFrame(held);
    state.counters["hold_ms"] = held / static_cast<double>(state.iterations());
    state.counters["joints"] = GL->renderer.GetJointCount();
    state.counters["samples"] = TargetSamples();
}

// The reference: the frame's triangles drawn once with a position-only
// program through the camera's view into the same target, its colour and depth cleared first.
class PlainDraw {
public:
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
        F().glEnable(GL_DEPTH_TEST);
        F().glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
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
    PlainDraw draw(character.triangles, CameraViewProjection());
    for (auto _ : state)
        draw.Run();
    state.counters["triangles"] = static_cast<double>(character.triangles.size() / 9);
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
