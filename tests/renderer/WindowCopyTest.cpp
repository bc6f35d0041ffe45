// The frame's copy into a window of the program's format (4 samples, depth and stencil), read back
// after the window's samples are resolved: the view shows exactly what a plain copy of the frame's
// picture gives (its quad drawn with multisampling and default state, as into any target), the rest
// of the window is the background, and the window's depth and stencil keep the clear Qt Quick gave
// them before the frame (the interface drawn over the frame tests against them).
#include "renderer/ShaderSources.h"
#include "renderer/core/FrameDemand.h"
#include "renderer/core/TAVORenderer.h"
#include "renderer/objects/FlatPrimitives.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/support/GLRuntime.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::Renderer {
namespace {

constexpr int WindowWidth = 400, WindowHeight = 300;
// The view: somewhere inside the window, smaller than the picture, with another aspect (the copy
// scales, as in the program).
constexpr int ViewX = 37, ViewY = 21, ViewWidth = 251, ViewHeight = 197;
constexpr int PictureWidth = 320, PictureHeight = 240;

// The window's buffers as read back: colour (top row first), depth and stencil (bottom row first).
struct WindowPixels {
    QImage colour;
    std::vector<float> depth;
    std::vector<unsigned char> stencil;
};

// "" when the pictures are the same, else how many pixels differ and the first of them.
std::string Differences(const QImage& got, const QImage& expected)
{
    if (got.size() != expected.size())
        return "sizes differ";
    int count = 0;
    std::string first;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != expected.pixel(x, y) && count++ == 0)
                first = QStringLiteral(" (the first at %1, %2: %3 against %4)")
                            .arg(x)
                            .arg(y)
                            .arg(got.pixel(x, y), 8, 16)
                            .arg(expected.pixel(x, y), 8, 16)
                            .toStdString();
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ" + first;
}

class WindowCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setVersion(4, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setDepthBufferSize(24);
        format.setStencilBufferSize(8);
        format.setSamples(4);
        window.setSurfaceType(QSurface::OpenGLSurface);
        window.setFormat(format);
        window.setGeometry(0, 0, WindowWidth, WindowHeight);
        window.show();
        QElapsedTimer waited;
        waited.start();
        while (!window.isExposed() && waited.elapsed() < 5000)
            QGuiApplication::processEvents(QEventLoop::AllEvents, 50);
        context.setFormat(format);
        const auto attempt = [&] {
            QGuiApplication::processEvents();
            return window.isExposed() && context.create() && context.makeCurrent(&window);
        };
        if (!TAVO::Testing::RetryWhileDisplayUp(attempt))
            POSEWRIGHT_NO_GL("No window with an OpenGL context on this display");
        if (context.format().version() < qMakePair(4, 3))
            GTEST_SKIP() << "The display gives the window OpenGL " << context.format().majorVersion() << "."
                         << context.format().minorVersion() << ", not 4.3";
        f = context.extraFunctions();
        f->glBindFramebuffer(GL_FRAMEBUFFER, context.defaultFramebufferObject());
        GLint samples = 0;
        f->glGetIntegerv(GL_SAMPLES, &samples);
        if (samples != 4)
            GTEST_SKIP() << "The display gives the window " << samples << " samples, not 4";
        renderer = std::make_unique<TAVORenderer>();
        renderer->SetScreenWH(PictureWidth, PictureHeight);
        renderer->SetRendererXY(ViewX, ViewY);
        renderer->SetRendererSize(QSize(ViewWidth, ViewHeight));
        renderer->SetBackgroundColor(0.2f, 0.45f, 0.6f, 1.0f);
    }
    void TearDown() override
    {
        if (renderer && renderer->IsInitialized())
            renderer->DeInitialize();
        renderer.reset();
    }

    // What Qt Quick does at the start of its pass, before the viewport draws: the whole window cleared
    // to the window's colour, depth 1 and stencil 0.
    void ClearAsTheWindowDoes()
    {
        f->glBindFramebuffer(GL_FRAMEBUFFER, context.defaultFramebufferObject());
        f->glDisable(GL_SCISSOR_TEST);
        f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        f->glDepthMask(GL_TRUE);
        f->glStencilMask(0xFF);
        f->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        f->glClearDepthf(1.0f);
        f->glClearStencil(0);
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // The window's samples resolved into single-sample buffers of its size, then read.
    WindowPixels Read()
    {
        GLuint buffers[2] = {};
        f->glGenRenderbuffers(2, buffers);
        f->glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        f->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, WindowWidth, WindowHeight);
        f->glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        f->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, WindowWidth, WindowHeight);
        GLuint resolved = 0;
        f->glGenFramebuffers(1, &resolved);
        f->glBindFramebuffer(GL_FRAMEBUFFER, resolved);
        f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        f->glBindFramebuffer(GL_READ_FRAMEBUFFER, context.defaultFramebufferObject());
        f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
        f->glBlitFramebuffer(0, 0, WindowWidth, WindowHeight, 0, 0, WindowWidth, WindowHeight, GL_COLOR_BUFFER_BIT,
                             GL_NEAREST);
        f->glBlitFramebuffer(0, 0, WindowWidth, WindowHeight, 0, 0, WindowWidth, WindowHeight,
                             GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
        f->glBindFramebuffer(GL_FRAMEBUFFER, resolved);
        WindowPixels pixels;
        pixels.colour = QImage(WindowWidth, WindowHeight, QImage::Format_RGBA8888);
        f->glReadPixels(0, 0, WindowWidth, WindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.colour.bits());
        pixels.colour = pixels.colour.mirrored(false, true);
        pixels.depth.resize(WindowWidth * WindowHeight);
        f->glReadPixels(0, 0, WindowWidth, WindowHeight, GL_DEPTH_COMPONENT, GL_FLOAT, pixels.depth.data());
        pixels.stencil.resize(WindowWidth * WindowHeight);
        f->glReadPixels(0, 0, WindowWidth, WindowHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, pixels.stencil.data());
        f->glBindFramebuffer(GL_FRAMEBUFFER, context.defaultFramebufferObject());
        f->glDeleteFramebuffers(1, &resolved);
        f->glDeleteRenderbuffers(2, buffers);
        return pixels;
    }

    // The reference: the picture's quad drawn into the view of a cleared window with the quad program,
    // multisampling on and nothing else enabled, over the background everywhere.
    QImage PlainCopy(QOpenGLShaderProgram& program, Sprite& quad)
    {
        ClearAsTheWindowDoes();
        f->glClearColor(0.2f, 0.45f, 0.6f, 1.0f);
        f->glClear(GL_COLOR_BUFFER_BIT);
        f->glViewport(ViewX, ViewY, ViewWidth, ViewHeight);
        f->glEnable(GL_MULTISAMPLE);
        for (const GLenum off : {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE})
            f->glDisable(off);
        quad.DrawTextured(static_cast<int>(renderer->GetOpaqueColorTexture()));
        return Read().colour;
    }

    QWindow window;
    QOpenGLContext context;
    QOpenGLExtraFunctions* f = nullptr;
    std::unique_ptr<TAVORenderer> renderer;
};

TEST_F(WindowCopyTest, TheViewShowsThePlainCopyOfThePictureAndTheWindowsDepthAndStencilStayCleared)
{
    // A picture with fine detail for the scaled copy to sample: the ground grid's lines, a selected
    // joint and a bone.
    SG::SGBaseNode* skeleton = Testing::MakeNode(NodeType::Skeleton, "Holder");
    SG::SGBaseNode* root = Testing::MakeNode(NodeType::Joint, "Root", skeleton->GetUUID());
    Testing::PlaceNode(root, 0.3, 0.2, 0.0);
    SG::SGBaseNode* tip = Testing::MakeNode(NodeType::Joint, "Tip", root->GetUUID());
    Testing::PlaceNode(tip, 0.0, 0.8, 0.1);
    root->SetValueOf("SelectedIn", true);
    (void)root->ValueOf<bool>("ForceUpdate");
    renderer->FlagStructureChanged();

    QOpenGLShaderProgram program;
    ASSERT_TRUE(BuildProgramFromResources(
        program, {{QOpenGLShader::Vertex, ":/Shaders/QuadVS.glsl"}, {QOpenGLShader::Fragment, ":/Shaders/QuadFS.glsl"}}));
    Sprite quad;
    quad.Build(&program, 2, 2);
    quad.SetColor(1, 1, 1, 1);

    struct Frame {
        const char* what;
        bool draws;
    };
    for (const Frame frame : {Frame{"the first frame", true}, Frame{"a frame that draws", true},
                              Frame{"a frame that shows the last picture again", false}}) {
        SCOPED_TRACE(frame.what);
        if (frame.draws) {
            renderer->FlagPoseChanged();
        } else {
            for (int settle = 0; settle < 5 && FrameDemand::Wanted(); ++settle)
                renderer->Render(); // the frames' own writes (selection, evaluated values) settle
            ASSERT_FALSE(FrameDemand::Wanted());
        }
        ClearAsTheWindowDoes();
        const int drawn = renderer->FramesDrawn();
        renderer->Render();
        ASSERT_TRUE(renderer->IsInitialized());
        EXPECT_EQ(renderer->FramesDrawn() > drawn, frame.draws);
        const WindowPixels copied = Read();
        // The view is not the background alone.
        ASSERT_NE(copied.colour.pixel(ViewX + ViewWidth / 2, WindowHeight - ViewY - ViewHeight / 2),
                  copied.colour.pixel(0, 0));
        const QImage plain = PlainCopy(program, quad);
        EXPECT_EQ(Differences(copied.colour, plain), "");
        EXPECT_EQ(copied.colour.pixel(WindowWidth - 1, 0), qRgb(51, 115, 153)) << "the window outside the view";
        EXPECT_EQ(std::count(copied.depth.begin(), copied.depth.end(), 1.0f), WindowWidth * WindowHeight);
        EXPECT_EQ(std::count(copied.stencil.begin(), copied.stencil.end(), 0), WindowWidth * WindowHeight);
        EXPECT_EQ(f->glGetError(), 0u);
    }
}

} // namespace
} // namespace TAVO::Renderer
