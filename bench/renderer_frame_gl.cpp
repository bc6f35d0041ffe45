// A whole frame of the viewport, each beside a plain one-pass draw of the same triangles through the
// same view, in the same run. Both end in one target: a 1920 × 1080 window of the program's own
// format (4 samples; the plain draws also use its depth buffer), which is what the frame's final copy
// meets in the running program; neither side presents it. One more run of the 6k frame presents its
// target after each frame, as the program's window does (the swap: the software rasteriser's
// resolve of the 4 samples and the copy to the X server), to show what the presentation alone adds
// to a window's frame. The scene is the default scene (its camera, grid and helpers) with:
// - a skinned body (torso, head, arms and legs; bench/support/ImportedCharacter.h) of 30 joints and
//   about 6,000 vertices, and one of 150 joints and about 100,000 vertices, written as a GLB and
//   imported through the asset loader, moved before every frame (the joints and the skinning go up
//   again);
// - 4,000 joints without a mesh, moved before every frame, whose reference draws the joint pass's
//   own triangles (every joint's ring and boxes) where the frame places them;
// viewed as a user frames a character: the whole of it in view, from the front, a little above and
// to the side.
// The frame holds the scene mutex from its first step to its end: the "hold_ms" counter is that time
// (the frame without the wait for the GPU that the figure includes). "process_cpu_ms" is the CPU time
// of the whole process for one frame or one reference draw, the software rasteriser's threads
// included: steadier than the wall time on a loaded machine. The references' "covered_share"
// is the share of the target's pixels the character covers.
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "bench/support/ImportedCharacter.h"
#include "bench/support/OffscreenRenderer.h"
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "scenegraph/core/SGBaseNode.h"
#include "tests/support/SceneFixtures.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLExtraFunctions>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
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

double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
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
    // One frame after the character moved (the controller raises the pose flag after a move); with
    // present, the target is swapped after it, as a window is.
    void MovedFrame(double& held, bool present)
    {
        {
            std::scoped_lock lock(GlobalSceneMutex);
            transX->SetValue(x += 0.0001);
        }
        GL->renderer.FlagPoseChanged();
        const auto start = std::chrono::steady_clock::now();
        GL->renderer.Render();
        held += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (present)
            QOpenGLContext::currentContext()->swapBuffers(Target.get());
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

void FrameOf(benchmark::State& state, int joints, int vertices, bool present = false)
{
    Character character(joints, vertices);
    if (!character.error.empty()) {
        state.SkipWithError(character.error.c_str());
        return;
    }
    SilenceStdout silence;
    double held = 0.0;
    const double cpu = ProcessCpuMs();
    for (auto _ : state)
        character.MovedFrame(held, present);
    state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpu) / static_cast<double>(state.iterations());
    state.counters["hold_ms"] = held / static_cast<double>(state.iterations());
    state.counters["joints"] = GL->renderer.GetJointCount();
    state.counters["vertices"] = static_cast<double>(character.vertices);
    state.counters["samples"] = TargetSamples();
}

// The reference: the frame's triangles drawn once with a position-only
// program through the camera's view into the same target, its colour and depth cleared first. The
// triangles are three vertices each, or, with indices, three indices each; back faces are culled when
// asked, as the frame's scene passes cull them.
class PlainDraw {
public:
    static constexpr float Clear[3] = {0.3f, 0.3f, 0.3f};

    explicit PlainDraw(const std::vector<float>& positions, const Math::Mat4x4& view,
                       const std::vector<uint32_t>& indices = {}, bool cullBackFaces = false)
        : indexed(!indices.empty()), culled(cullBackFaces)
    {
        count = static_cast<GLsizei>(indexed ? indices.size() : positions.size() / 3);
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
        if (indexed) {
            F().glGenBuffers(1, &ibo);
            F().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
            F().glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                             indices.data(), GL_STATIC_DRAW);
        }
        F().glBindVertexArray(0);
    }
    ~PlainDraw()
    {
        F().glDeleteBuffers(1, &ibo);
        F().glDeleteBuffers(1, &vbo);
        F().glDeleteVertexArrays(1, &vao);
        F().glDeleteProgram(program);
    }
    void Run()
    {
        F().glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
        F().glViewport(0, 0, Width, Height);
        // A plain draw's own state: the frame leaves blending, culling and its stencil test on (a test
        // that the window's stencil fails everywhere, which would refuse every fragment after the first
        // iteration's) and its depth function at ALWAYS.
        F().glDisable(GL_BLEND);
        F().glDisable(GL_STENCIL_TEST);
        F().glDisable(GL_SCISSOR_TEST);
        F().glDisable(GL_CULL_FACE);
        F().glEnable(GL_DEPTH_TEST);
        F().glDepthFunc(GL_LESS);
        F().glDepthMask(GL_TRUE);
        F().glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        F().glClearColor(Clear[0], Clear[1], Clear[2], 1.0f);
        F().glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        F().glUseProgram(program);
        // The camera's matrix is row-major in the column-vector form.
        F().glUniformMatrix4fv(F().glGetUniformLocation(program, "mvp"), 1, GL_TRUE, mvp);
        if (culled) {
            F().glEnable(GL_CULL_FACE);
            F().glCullFace(GL_BACK);
        }
        F().glBindVertexArray(vao);
        if (indexed)
            F().glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
        else
            F().glDrawArrays(GL_TRIANGLES, 0, count);
        F().glBindVertexArray(0);
        F().glUseProgram(0);
        Bench::OffscreenRenderer::Finish();
    }
    // The target's pixels (RGBA, bottom row first), read back outside the figure.
    static std::vector<unsigned char> TargetPixels()
    {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(Width) * Height * 4);
        F().glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
        F().glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // Whether pixel i (an offset into TargetPixels) is nearer the draw's colour than the clear's.
    static bool Drawn(const std::vector<unsigned char>& pixels, std::size_t i)
    {
        return pixels[i] > 140; // red: 0.3 cleared, 0.8 drawn
    }
    // The pixels the last Run drew: a reference that draws nothing shows 0.
    static int DrawnPixels()
    {
        const std::vector<unsigned char> pixels = TargetPixels();
        int drawn = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            drawn += Drawn(pixels, i) ? 1 : 0;
        return drawn;
    }

private:
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    bool indexed = false, culled = false;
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
    // Back faces drawn, as the frame's mesh draw draws them.
    PlainDraw draw(character.triangles, CameraViewProjection());
    const double cpu = ProcessCpuMs();
    for (auto _ : state)
        draw.Run();
    state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpu) / static_cast<double>(state.iterations());
    state.counters["triangles"] = static_cast<double>(character.triangles.size() / 9);
    state.counters["vertices"] = static_cast<double>(character.vertices);
    const int drawn = PlainDraw::DrawnPixels();
    state.counters["drawn_pixels"] = drawn;
    state.counters["covered_share"] = static_cast<double>(drawn) / (static_cast<double>(Width) * Height);
    state.counters["samples"] = TargetSamples();
}

// A 4 × 4 float matrix in OpenGL's column-vector form, element (row r, column c) at [4c + r]: what
// the instanced vertex stage makes of a record's four texels and of "modelmat".
using GLMatrix = std::array<float, 16>;

GLMatrix Times(const GLMatrix& a, const GLMatrix& b)
{
    GLMatrix product{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                product[4 * c + r] += a[4 * k + r] * b[4 * c + k];
    return product;
}

// A row-vector matrix read as the shader reads it: its rows become the columns.
GLMatrix AsColumns(const Math::Mat4x4& m)
{
    GLMatrix columns{};
    for (int i = 0; i < 16; ++i)
        columns[i] = static_cast<float>(m.m[i]);
    return columns;
}

// The joint pass's triangles where the frame places them, three floats a vertex and three indices a
// triangle: for every joint record, the ring, then both boxes, with the shape templates' own
// vertices and indices, placed as the instanced vertex stage places that instance in the pass of
// that shape (world = WT without its rotation × the rotation facing the eye × the record's size ×
// the shape's "modelmat" × vertex). The instances a pass collapses (the other joint type, hidden
// joints) collapse to their origin here too, so the triangle list is the frame's own. The joints
// are read as the last frame left them; the caller holds the scene mutex.
struct PlacedTriangles {
    std::vector<float> positions;
    std::vector<uint32_t> indices;
};

PlacedTriangles JointPassTriangles()
{
    Renderer::TAVORenderer& renderer = GL->renderer;
    const std::vector<float> matrices = renderer.JointMatrixRecords();
    const std::vector<float> states = renderer.JointStateRecords();
    const Renderer::InstancedShapes& shapes = renderer.GetInstancedShapes();
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    const auto* camera =
        dynamic_cast<const SceneObj::Camera*>(graph->GetSGNode(graph->GetDefaultCamera())->GetObject().get());
    const Math::Vec3 eye = camera->GetEye(), up = camera->GetUp();
    struct Pass {
        const Renderer::PrimitiveArrays& arrays;
        GLMatrix model;
        bool sixDegreeJoints; // the joint type the pass draws (the others collapse)
    };
    const Pass passes[] = {
        {shapes.jointTorus.GetArrays(), AsColumns(shapes.jointTorus.WorldWithoutSize()), false},
        {shapes.jointCubeA.GetArrays(), AsColumns(shapes.jointCubeA.WorldWithSize()), true},
        {shapes.jointCubeB.GetArrays(), AsColumns(shapes.jointCubeB.WorldWithSize()), true},
    };
    const auto unit = [](float x, float y, float z) {
        const float length = std::sqrt(x * x + y * y + z * z);
        return std::array<float, 3>{x / length, y / length, z / length};
    };
    const auto cross = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    PlacedTriangles placed;
    const std::size_t joints = std::min(matrices.size() / 16, states.size() / 8);
    for (std::size_t i = 0; i < joints; ++i) {
        GLMatrix world{};
        std::copy_n(matrices.begin() + static_cast<std::ptrdiff_t>(16 * i), 16, world.begin());
        const float* d0 = &states[8 * i];
        const float* d1 = d0 + 4;
        const std::array<float, 3> z = unit(world[12] - static_cast<float>(eye.x), world[13] - static_cast<float>(eye.y),
                                            world[14] - static_cast<float>(eye.z));
        std::array<float, 3> y = unit(static_cast<float>(up.x), static_cast<float>(up.y), static_cast<float>(up.z));
        std::array<float, 3> x = cross(y, z);
        y = cross(z, x);
        x = unit(x[0], x[1], x[2]);
        y = unit(y[0], y[1], y[2]);
        const GLMatrix facing{x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, z[0], z[1], z[2], 0, 0, 0, 0, 1};
        const GLMatrix size{d1[2], 0, 0, 0, 0, d1[2], 0, 0, 0, 0, d1[2], 0, 0, 0, 0, 1};
        const GLMatrix at{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, world[12], world[13], world[14], world[15]};
        const GLMatrix placing = Times(Times(at, facing), size);
        for (const Pass& pass : passes) {
            const GLMatrix whole = Times(placing, pass.model);
            const bool collapsed = (d1[1] == 1.0f) != pass.sixDegreeJoints || d0[0] >= 2.0f;
            const auto base = static_cast<uint32_t>(placed.positions.size() / 3);
            for (const SceneObj::VertexRecord& vertex : pass.arrays.vertices) {
                const float p[4] = {collapsed ? 0.0f : vertex.position[0], collapsed ? 0.0f : vertex.position[1],
                                    collapsed ? 0.0f : vertex.position[2], 1.0f};
                for (int r = 0; r < 3; ++r)
                    placed.positions.push_back(whole[r] * p[0] + whole[4 + r] * p[1] + whole[8 + r] * p[2] +
                                               whole[12 + r] * p[3]);
            }
            for (const uint16_t index : pass.arrays.indices)
                placed.indices.push_back(base + index);
        }
    }
    return placed;
}

// The reference of the 4,000-joint frame: the joint pass's triangles, after the frame of the same
// scene placed its joints, with back faces culled as the frame culls them.
void BM_FrameReferencePlainDraw4000Joints(benchmark::State& state)
{
    const Character character(4000, 0);
    PlacedTriangles joints;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        joints = JointPassTriangles();
    }
    PlainDraw draw(joints.positions, CameraViewProjection(), joints.indices, true);
    for (auto _ : state)
        draw.Run();
    state.counters["triangles"] = static_cast<double>(joints.indices.size() / 3);
    state.counters["samples"] = TargetSamples();
    // Outside the figure: the share of the reference's pixels next to which (within one pixel) one
    // frame of the same scene draws something (differs from its background, read at the top right
    // corner). The frame draws its passes without samples, so the shapes of a pixel or two are not
    // covered pixel for pixel; a placement that drifted from the vertex stage's would show far below 1.
    const std::vector<unsigned char> reference = PlainDraw::TargetPixels();
    {
        SilenceStdout silence;
        GL->renderer.Render();
    }
    Bench::OffscreenRenderer::Finish();
    const std::vector<unsigned char> frame = PlainDraw::TargetPixels();
    const std::size_t background = frame.size() - 4;
    const auto frameDraws = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= Width || y >= Height)
            return false;
        const std::size_t i = (static_cast<std::size_t>(y) * Width + static_cast<std::size_t>(x)) * 4;
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(frame[i + c] - frame[background + c]) > 8)
                return true;
        return false;
    };
    int drawn = 0, covered = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            if (!PlainDraw::Drawn(reference, (static_cast<std::size_t>(y) * Width + static_cast<std::size_t>(x)) * 4))
                continue;
            ++drawn;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = frameDraws(x + dx, y + dy);
            covered += near ? 1 : 0;
        }
    state.counters["drawn_pixels"] = drawn;
    state.counters["frame_covers"] = drawn > 0 ? static_cast<double>(covered) / drawn : 0.0;
}

void BM_FrameReferencePlainDraw6k(benchmark::State& state) { PlainDrawOf(state, 30, 6000); }
void BM_FrameCharacter30Joints6k(benchmark::State& state) { FrameOf(state, 30, 6000); }
void BM_FrameCharacter30Joints6kPresented(benchmark::State& state) { FrameOf(state, 30, 6000, true); }
void BM_FrameReferencePlainDraw100k(benchmark::State& state) { PlainDrawOf(state, 150, 100000); }
void BM_FrameCharacter150Joints100k(benchmark::State& state) { FrameOf(state, 150, 100000); }
void BM_Frame4000JointsNoMesh(benchmark::State& state) { FrameOf(state, 4000, 0); }

// Each reference right before its frame.
BENCHMARK(BM_FrameReferencePlainDraw6k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCharacter30Joints6k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCharacter30Joints6kPresented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameReferencePlainDraw100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCharacter150Joints100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameReferencePlainDraw4000Joints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame4000JointsNoMesh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TAVO::Bench::RegisterAllLibraries();
    // The target: a window of the program's surface format (4 samples, no swap interval), with a depth
    // and stencil buffer for the plain draws; the frame's final copy neither tests nor writes them,
    // as in the program's windows, which have none.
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
