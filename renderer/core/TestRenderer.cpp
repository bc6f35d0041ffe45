/*
 * Draws one triangle whose colour follows a process-wide frame counter, and prints GL errors met
 * during set-up. Initialize has to come first, with a context current: it resolves the GL
 * functions, builds the scene and raises _Initialized, without which Render returns at once.
 * Render also carries out a close request, lowering the flag again so that later frames do
 * nothing.
 */
#include "renderer/core/TestRenderer.h"

#include <QOpenGLContext>
#include <QSurface>

#include <spdlog/spdlog.h>

#include <atomic>
#include <iostream>

namespace TAVO::Renderer {

namespace {

std::atomic<int> Counter{0};

const char* const VertexSource = "#version 430 core\nin vec3 aPos;\nvoid main()\n{\n   gl_Position = vec4(aPos.x, "
                                 "aPos.y, aPos.z, 1.0);\n}";
const char* const FragmentSource = "#version 430 core\nout vec4 FragColor;\nuniform float frameno;\nvoid main()\n{\n  "
                                   " FragColor = vec4(1.0f * frameno, 0.5f, 0.3f, 1.0f);\n}\n";

// Takes one pending error from the current context and prints it with the check point, such as
// "GL_INVALID_ENUM: 2"; an unlisted code prints just ": 2". It uses the context's own functions,
// so it works before initializeOpenGLFunctions has run.
void ReportGLError(int checkPoint)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return;
    const GLenum error = context->functions()->glGetError();
    const char* name = nullptr;
    switch (error) {
    case GL_NO_ERROR: return;
    case GL_INVALID_ENUM: name = "GL_INVALID_ENUM"; break;
    case GL_INVALID_VALUE: name = "GL_INVALID_VALUE"; break;
    case GL_INVALID_OPERATION: name = "GL_INVALID_OPERATION"; break;
    case 0x0503: name = "GL_STACK_OVERFLOW"; break;
    case 0x0504: name = "GL_STACK_UNDERFLOW"; break;
    case GL_OUT_OF_MEMORY: name = "GL_OUT_OF_MEMORY"; break;
    case GL_INVALID_FRAMEBUFFER_OPERATION: name = "GL_INVALID_FRAMEBUFFER_OPERATION"; break;
    default: break;
    }
    if (name)
        std::cout << name;
    std::cout << ": " << checkPoint << std::endl;
}

} // namespace

TestOpenGLRenderer::TestOpenGLRenderer()
{
    _Initialized = false;
}

TestOpenGLRenderer::~TestOpenGLRenderer()
{
    _Initialized = false;
}

int TestOpenGLRenderer::FrameCounter()
{
    return Counter;
}

void TestOpenGLRenderer::CreateScene(int)
{
    program.addCacheableShaderFromSourceCode(QOpenGLShader::Vertex, VertexSource);
    program.addCacheableShaderFromSourceCode(QOpenGLShader::Fragment, FragmentSource);
    program.link();
    ReportGLError(1);
    vao.create();
    // Bound before the attribute set-up, because the vertex array records the layout and the
    // buffer it reads from. That is why Render binds the vertex array alone.
    vao.bind();
    vbo.create();
    vbo.bind();
    vbo.setUsagePattern(QOpenGLBuffer::StaticDraw);
    const float vertices[9] = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f};
    vbo.allocate(vertices, sizeof(vertices));
    const int location = program.attributeLocation("aPos");
    program.enableAttributeArray(location);
    program.setAttributeBuffer(location, GL_FLOAT, 0, 3, 3 * sizeof(float));
    vbo.release();
    vao.release();
    ReportGLError(2);
}

void TestOpenGLRenderer::Initialize()
{
    if (_Initialized)
        return;
    ReportGLError(0);
    initializeOpenGLFunctions();
    ReportGLError(1);
    const QSurfaceFormat format = QOpenGLContext::currentContext()->surface()->format();
    spdlog::info("Surface Format: {0}.{1}", format.majorVersion(), format.minorVersion());
    CreateScene(0);
    _Initialized = true;
    emit RendererInitialized();
}

void TestOpenGLRenderer::Render()
{
    if (!_Initialized)
        return;
    // The GL objects go here because destroying them needs their context current. The flag drops
    // before the signal, so following frames do not emit it again.
    if (_CloseRequested) {
        vao.destroy();
        vbo.destroy();
        _Initialized = false;
        emit ClosingAndExiting();
        return;
    }
    // The wrap keeps odd and even alternating: 98, 99, 0, 1 draw red 0.5, 1.0, 0.5, 1.0.
    int counter = NextCounter(Counter);
    Counter = counter;
    glViewport(_ViewportX, _ViewportY, _Width, _Height);
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    program.bind();
    vao.bind();
    program.setUniformValue("frameno", RedForCounter(counter));
    glDrawArrays(GL_TRIANGLES, 0, 3);
    program.release();
    vao.release();
}

} // namespace TAVO::Renderer
