/*
 * Brings up an offscreen OpenGL 4.3 core context, builds shader programs and reads drawings back
 * as images. The constructor goes through TryOnce, which leaves its reason in why at each failure
 * and sets tooOld when the context it got is too low; the retry condition then stops calling it.
 * The program makers and DrawIntoImage issue GL calls, so the context must be current on the
 * calling thread before they run. GLTest::SetUp makes a new context for each test and ends the
 * test when it is not ready.
 */
#include "tests/renderer/GLTestContext.h"

#include "renderer/ShaderSources.h"

#include <QMatrix4x4>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

namespace TAVO::Testing {

namespace {

QSurfaceFormat CoreFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(4, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    return format;
}

// The program of those stages, with mvp and mv the identity; null when it does not build.
std::unique_ptr<QOpenGLShaderProgram> MakeProgram(
    std::initializer_list<std::pair<QOpenGLShader::ShaderType, QString>> stages)
{
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!Renderer::BuildProgramFromResources(*program, stages))
        return nullptr;
    program->bind();
    // Uniforms are set on the bound program, so these calls must stay between bind and release.
    program->setUniformValue("mvp", QMatrix4x4());
    program->setUniformValue("mv", QMatrix4x4());
    program->release();
    return program;
}

} // namespace

GLTestContext::GLTestContext()
{
    // A loaded machine can refuse a context for a moment; a driver below 4.3 will not change its mind.
    ready = RetryWhileDisplayUp([this] { return !tooOld && TryOnce(); });
}

bool GLTestContext::TryOnce()
{
    // An earlier attempt may have left a surface behind, so each attempt drops it before setting
    // the format and creating a new one.
    surface.destroy();
    surface.setFormat(CoreFormat());
    surface.create();
    if (!surface.isValid()) {
        why = "no offscreen surface could be made on this platform";
        return false;
    }
    context.setFormat(CoreFormat());
    if (!context.create()) {
        why = "no OpenGL context could be created";
        return false;
    }
    if (!context.makeCurrent(&surface)) {
        why = "the OpenGL context could not be made current";
        return false;
    }
    // The format set above is only a request, so the one actually granted is checked. Version
    // pairs compare major first, then minor: 4.2 and 3.3 are refused, 4.6 passes.
    const QSurfaceFormat got = context.format();
    if (got.version() < qMakePair(4, 3) || got.profile() != QSurfaceFormat::CoreProfile) {
        why = "the context is OpenGL " + std::to_string(got.majorVersion()) + "." + std::to_string(got.minorVersion())
            + ", not 4.3 core";
        tooOld = true;
        context.doneCurrent();
        return false;
    }
    return true;
}

GLTestContext::~GLTestContext()
{
    if (ready)
        context.doneCurrent();
}

unsigned GLTestContext::Error() const
{
    return context.functions()->glGetError();
}

std::unique_ptr<QOpenGLShaderProgram> MakeBasicProgram()
{
    return MakeProgram({{QOpenGLShader::Vertex, ":/Shaders/Vertex.glsl"}, {QOpenGLShader::Fragment, ":/Shaders/Pixel.glsl"}});
}

std::unique_ptr<QOpenGLShaderProgram> MakeThickLineProgram()
{
    return MakeProgram({{QOpenGLShader::Vertex, ":/Shaders/ThickLineVertex.glsl"},
                        {QOpenGLShader::Geometry, ":/Shaders/ThickLineGeomety.glsl"},
                        {QOpenGLShader::Fragment, ":/Shaders/ThickLinePixel.glsl"}});
}

std::unique_ptr<QOpenGLShaderProgram> MakeMainProgram()
{
    return MakeProgram({{QOpenGLShader::Vertex, ":/Shaders/WireFrameVertexNS.glsl"},
                        {QOpenGLShader::Geometry, ":/Shaders/WireFrameGeometryNS.glsl"},
                        {QOpenGLShader::Fragment, ":/Shaders/WireFramePixelNS.glsl"}});
}

QImage DrawIntoImage(QOpenGLContext& context, int side, const std::function<void()>& draw)
{
    QOpenGLFramebufferObject fbo(side, side, QOpenGLFramebufferObject::Depth);
    fbo.bind();
    QOpenGLFunctions* f = context.functions();
    f->glViewport(0, 0, side, side);
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    f->glDisable(GL_DEPTH_TEST);
    draw();
    // The pixels must be read while fbo is alive; the frame buffer goes away with this scope.
    QImage image = fbo.toImage();
    fbo.release();
    return image;
}

void GLTest::SetUp()
{
    gl = std::make_unique<GLTestContext>();
    if (!gl->IsReady())
        POSEWRIGHT_END_WITHOUT_CONTEXT(*gl);
}

} // namespace TAVO::Testing
