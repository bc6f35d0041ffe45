// The renderer's life cycle under a real context: the first frame's set-up and its log, set-up that
// stops at a missing shader group, the close request, destruction, and the scene mutex the frame holds.
#include "core/Globals.h"
#include "renderer/core/RendererCompanions.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/support/GLRuntime.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace TAVO::Renderer {
namespace {

using Testing::LogCapture;
using Testing::RendererGLTest;

// Counts whole lines that equal the text exactly, so a message with anything before or after it is
// not counted. The "exactly once" checks rely on that.
int CountOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// True when another thread could not take the scene mutex right now (the frame holds it).
bool SceneMutexHeldElsewhere()
{
    if (!GlobalSceneMutex.try_lock())
        return true;
    // The probe hands back the lock it just took; kept, it would make the next probe report the
    // mutex as held and would block the next frame.
    GlobalSceneMutex.unlock();
    return false;
}

TEST_F(RendererGLTest, FirstFrameSetsUpOnceLoggingTheBuffersThenTheEnd)
{
    // Capturing starts before the first frame because the lines checked below are written during
    // set-up.
    LogCapture log;
    QSignalSpy initialized(renderer.get(), &TAVORenderer::RendererInitialized);
    renderer->Render();
    renderer->Render();
    EXPECT_TRUE(renderer->IsInitialized());
    EXPECT_EQ(initialized.count(), 1);
    const auto lines = log.Lines();
    // Gives the position of the first equal line, or the end when there is none, so two results
    // can be compared to tell which message came first.
    const auto at = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
    ASSERT_NE(at("OITOpaqueFbo FRAME BUFFER CREATED NO PROBLEM!"), lines.end());
    EXPECT_LT(at("OITOpaqueFbo FRAME BUFFER CREATED NO PROBLEM!"), at("OITTransFbo FRAME BUFFER CREATED NO PROBLEM!"));
    EXPECT_LT(at("OITTransFbo FRAME BUFFER CREATED NO PROBLEM!"), at("Renderer has been initialized now"));
    // A missing end line would yield lines.end(), which lies behind every line found and would
    // satisfy the order check above. Its presence therefore needs a check of its own.
    EXPECT_NE(at("Renderer has been initialized now"), lines.end());
    for (const std::string& line : lines) {
        // Substring searches, since these words may stand anywhere in a longer message.
        EXPECT_EQ(line.find("GL ERROR"), std::string::npos) << line;
        EXPECT_EQ(line.find("Cannot"), std::string::npos) << line;
        EXPECT_EQ(line.find("No node kind registered"), std::string::npos) << line;
    }
    EXPECT_TRUE(renderer->IsComputeShaderLinked());
    EXPECT_EQ(gl->Error(), 0u);
}

// A copy of the shader resources without some files, for the renderer to read its groups from.
class ShaderCopy {
public:
    // The names in left_out must be complete file names, extension included, because they are
    // compared for equality. The iterator does not descend into subfolders, and each file lands
    // directly in the temporary folder under its bare name.
    explicit ShaderCopy(std::initializer_list<const char*> left_out)
    {
        QDirIterator files(":/Shaders");
        while (files.hasNext()) {
            const QString path = files.next();
            const QString name = QFileInfo(path).fileName();
            if (std::none_of(left_out.begin(), left_out.end(), [&name](const char* n) { return name == n; }))
                QFile::copy(path, dir.filePath(name));
        }
    }
    // Ends in a slash because file names are appended to it directly, as the compute shader test
    // below does.
    QString Root() const { return dir.path() + "/"; }

private:
    // Deletes the folder and the copies when the object goes, so a ShaderCopy has to outlive the
    // frame that reads its shaders.
    QTemporaryDir dir;
};

// One file to leave out and the complete log line its absence must cause. Different files may
// share a message: QuadFS.glsl and OrientGizmoPixel.glsl both give "Cannot find Shaders!!!".
struct MissingShaderCase {
    const char* file;
    const char* message;
};

// RendererGLTest is not a parameterised fixture, so the parameter interface is mixed in here to
// give TEST_P its GetParam().
class MissingShaderTest : public RendererGLTest, public ::testing::WithParamInterface<MissingShaderCase> {};

TEST_P(MissingShaderTest, StopsSetUpWithTheGroupsMessageOnce)
{
    ShaderCopy shaders({GetParam().file});
    // The root has to be set before the first Render(), which reads the shaders; as set-up is not
    // repeated, a later change would not bring the case about.
    renderer->SetShaderRoot(shaders.Root());
    LogCapture log;
    QSignalSpy initialized(renderer.get(), &TAVORenderer::RendererInitialized);
    renderer->Render();
    renderer->Render(); // set-up is not tried again
    EXPECT_FALSE(renderer->IsInitialized());
    EXPECT_EQ(initialized.count(), 0);
    const auto lines = log.Lines();
    // One match over two frames proves two things: the right group was reported, and the second
    // frame did not try again.
    EXPECT_EQ(CountOf(lines, GetParam().message), 1) << log.Text();
    EXPECT_EQ(CountOf(lines, "Renderer has been initialized now"), 0);
    // A default QImage is a null image, which is what the grab returns when set-up stopped early.
    EXPECT_EQ(renderer->GrabOffscreenImage(), QImage());
}

// Each case is named after its file up to the first dot, for example QuadFS, because GoogleTest
// does not accept a dot in a test name.
INSTANTIATE_TEST_SUITE_P(Groups, MissingShaderTest,
                         ::testing::Values(MissingShaderCase{"ShadowVertex.glsl", "Cannot find Shadow Shaders!!!"},
                                           MissingShaderCase{"ComputeShader.glsl", "Cannot find Compute Shader!!!"},
                                           MissingShaderCase{"QuadFS.glsl", "Cannot find Shaders!!!"},
                                           MissingShaderCase{"ThickLinePixel.glsl",
                                                             "Cannot find Thick Line Shaders!!!"},
                                           MissingShaderCase{"OrientGizmoPixel.glsl", "Cannot find Shaders!!!"}),
                         [](const auto& info) { return QFileInfo(info.param.file).baseName().toStdString(); });

TEST_F(RendererGLTest, ComputeProgramThatDoesNotLinkLeavesWeightPaintingOff)
{
    // The real file is left out so that the broken one can be created under its name; files copied
    // out of Qt resources arrive read-only and could not be opened for writing.
    ShaderCopy shaders({"ComputeShader.glsl"});
    QFile broken(shaders.Root() + "ComputeShader.glsl");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The call to an undeclared function makes the shader fail to compile, so its program cannot
    // link. The file itself exists, so this differs from the missing-file case: set-up runs to its
    // end and just the compute feature stays off.
    broken.write("#version 430 core\nlayout(local_size_x = 1) in;\nvoid main() { undefined(); }\n");
    // Closing flushes the text to disk before the renderer reads it.
    broken.close();
    renderer->SetShaderRoot(shaders.Root());
    LogCapture log;
    renderer->Render();
    EXPECT_TRUE(renderer->IsInitialized());
    EXPECT_FALSE(renderer->IsComputeShaderLinked());
    EXPECT_TRUE(log.Contains("COMPUTE SHADER WAS NOT LINKED - CANNOT USE WEIGHT PAINT MODE"));
}

TEST_F(RendererGLTest, CloseRequestReleasesOnceAndLaterFramesDoNothing)
{
    renderer->Render();
    ASSERT_TRUE(renderer->IsInitialized());
    LogCapture log;
    // Both spies stay attached to the end, so their counts add up: still 1 after the later frames
    // means nothing was sent a second time.
    QSignalSpy closed(renderer.get(), &TAVORenderer::ClosingAndExiting);
    QSignalSpy cleared(renderer.get(), &TAVORenderer::clearedRenderables);
    renderer->RequestClose();
    renderer->Render();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(renderer->IsInitialized());
    EXPECT_TRUE(log.Contains("RENDERER DE-INITIALIZED"));
    EXPECT_EQ(cleared.count(), 1);
    renderer->RequestClose(); // a second request changes nothing
    renderer->Render();
    renderer->Render();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(RendererGLTest, DestroyingWhileInitializedSaysSoBeforeReleasing)
{
    renderer->Render();
    ASSERT_TRUE(renderer->IsInitialized());
    LogCapture log;
    // The destructor runs here while the fixture's context still exists. TearDown() then finds an
    // empty pointer and skips its own DeInitialize().
    renderer.reset();
    const auto lines = log.Lines();
    // Stops the test here when nothing was logged, since front() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Error: Somehow TAVORenderer Desctructor is called when the Renderer is still "
                             "Initialized. Focefully closing the Renderer, expect errors!");
    EXPECT_EQ(CountOf(lines, "RENDERER DE-INITIALIZED"), 1);
}

// Records, from inside the frame, whether the scene mutex was held at the physics step (late in
// the frame); the frame would deadlock if anything it calls took the mutex again.
class ProbePhysics : public PhysicsSimulation {
public:
    // The state is static because the renderer gets its probes from the factory and owns them; the
    // test has no pointer to one. It is atomic because the simulation thread reads it too.
    static inline std::atomic<int> inits{0};
    static inline std::atomic<bool> heldAtCheck{false};
    static inline std::atomic<bool> release{false};
    void Init() override { ++inits; }
    void AddSkeleton(const std::string&, int) override {}
    void SimulateThread() override
    {
        // Keeps the thread running until the test sets release, so "a simulation is running" lasts
        // as long as the test wants.
        while (!release)
            std::this_thread::yield();
    }
    void Shutdown() override {}
    bool GetSelectedOrSimulationDone() const override
    {
        // Overwritten at each call, so the test sees the result of the latest check.
        heldAtCheck = SceneMutexHeldElsewhere();
        return release;
    }
    // Lets the loop in SimulateThread() end; without it, a join after a stop request would wait
    // forever.
    void RequestStop() override { release = true; }
};

TEST_F(RendererGLTest, FrameHoldsTheSceneMutexFromSetUpToItsLateSteps)
{
    MakePhysicsSimulation.Register([] { return std::make_unique<ProbePhysics>(); });
    std::atomic<bool> heldAtInitialized{false};
    // Connected without a receiver object, so the lambda runs directly inside the emit, while the
    // frame is still in progress.
    QObject::connect(renderer.get(), &TAVORenderer::RendererInitialized,
                     [&heldAtInitialized] { heldAtInitialized = SceneMutexHeldElsewhere(); });
    renderer->Render();
    renderer->RequestPhysicsStart();
    renderer->Render();
    EXPECT_TRUE(heldAtInitialized);
    EXPECT_TRUE(ProbePhysics::heldAtCheck);
    EXPECT_FALSE(SceneMutexHeldElsewhere()); // released at the end

    // While the simulation thread runs, further start requests neither re-initialise nor start a
    // second thread.
    renderer->RequestPhysicsStart();
    renderer->Render();
    renderer->RequestPhysicsStart();
    renderer->Render();
    // Still the one Init() of the first start, although two more requests were each followed by a
    // frame.
    EXPECT_EQ(ProbePhysics::inits, 1);
    ProbePhysics::release = true;
    renderer->Render(); // joins the finished thread
    // A start after the join is a new one, so Init() runs again. As release is still true, the
    // second probe's thread ends by itself, and the frame after the check can collect it.
    renderer->RequestPhysicsStart();
    renderer->Render();
    EXPECT_EQ(ProbePhysics::inits, 2);
    renderer->Render();
    MakePhysicsSimulation.Clear();
}

TEST_F(RendererGLTest, ClearRenderablesOnAnEmptyRendererStillAnnouncesIt)
{
    // Set-up comes before the spy is attached, so the count covers the explicit call alone.
    renderer->Render();
    QSignalSpy cleared(renderer.get(), &TAVORenderer::clearedRenderables);
    renderer->ClearRenderables();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(renderer->GetRenderables().empty());
}

} // namespace
} // namespace TAVO::Renderer

namespace TAVO::Renderer {
namespace {

// A driver that offers less than OpenGL 4.3: Mesa is told to report 3.3 (this test runs in its own
// process, so the setting reaches no other test).
TEST(RendererOldContextTest, ContextBelow43IsRefusedAndNeverInitialised)
{
    // Has to be set before the context is created, since Mesa reads it while making one.
    qputenv("MESA_GL_VERSION_OVERRIDE", "3.3");
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    context.setFormat(format);
    if (!TAVO::Testing::RetryWhileDisplayUp([&] { return context.create() && context.makeCurrent(&surface); }))
        POSEWRIGHT_NO_GL("no OpenGL context could be made");
    // Pairs compare major version first, then minor: (3, 3) is below (4, 3), while (4, 6) is not.
    // A driver may ignore the override or return a newer version than the one requested, and then
    // there is nothing to test.
    if (context.format().version() >= qMakePair(4, 3))
        GTEST_SKIP() << "the driver would not report a version below 4.3";
    LogCapture log;
    TAVORenderer renderer;
    QSignalSpy initialized(&renderer, &TAVORenderer::RendererInitialized);
    renderer.SetRendererSize(QSize(64, 64));
    renderer.Render();
    renderer.Render();
    // Built from the version actually obtained, for example "... 4.3 : 3.3 "; the space at the end
    // belongs to the message.
    const std::string expected = "Cannot Initialize OpenGL, need a minimum of OpenGL 4.3 : " +
                                 std::to_string(context.format().majorVersion()) + "." +
                                 std::to_string(context.format().minorVersion()) + " ";
    EXPECT_TRUE(log.Contains(expected)) << log.Text();
    EXPECT_FALSE(renderer.IsInitialized());
    EXPECT_EQ(initialized.count(), 0);
    // The first line that buffer creation logs is absent, so the refusal came before any buffer
    // was reported.
    EXPECT_FALSE(log.Contains("OITOpaqueFbo FRAME BUFFER CREATED NO PROBLEM!"));
    context.doneCurrent();
}

} // namespace
} // namespace TAVO::Renderer
