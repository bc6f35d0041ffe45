#pragma once
// An offscreen OpenGL 4.3 core context for the renderer's GL tests, and the programs they draw with.
// Under Xvfb or Qt's offscreen platform Mesa's llvmpipe provides it; a test skips, saying why, only
// where no such context can be made.
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace TAVO::Testing {

class GLTestContext {
public:
    // Makes the context current on this thread; Why() says what failed when it could not.
    GLTestContext();
    ~GLTestContext();
    bool IsReady() const { return ready; }
    const std::string& Why() const { return why; }
    // glGetError now (after every earlier error was read, the value is 0).
    unsigned Error() const;
    QOpenGLContext& Context() { return context; }

private:
    QOffscreenSurface surface;
    QOpenGLContext context;
    bool ready = false;
    std::string why;
};

// The basic, thick-line and main programs from the resources, with mvp and mv the identity.
std::unique_ptr<QOpenGLShaderProgram> MakeBasicProgram();
std::unique_ptr<QOpenGLShaderProgram> MakeThickLineProgram();
std::unique_ptr<QOpenGLShaderProgram> MakeMainProgram();

// A test with a current context; skips when there is none.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    std::unique_ptr<GLTestContext> gl;
};

} // namespace TAVO::Testing
