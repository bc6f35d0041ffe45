#pragma once
// An offscreen OpenGL 4.3 core context for the renderer's GL tests, and the programs they draw with.
// Under Xvfb or Qt's offscreen platform Mesa's llvmpipe provides it; a test skips, saying why, only
// where the runtime is absent (no display, a driver below 4.3) and fails where the display is up.
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <gtest/gtest.h>

#include "tests/support/GLRuntime.h"

#include <functional>
#include <memory>
#include <string>

namespace TAVO::Testing {

class GLTestContext {
public:
    // Makes the context current on this thread, trying again a few times while the display is up;
    // Why() says what failed when it could not.
    GLTestContext();
    ~GLTestContext();
    bool IsReady() const { return ready; }
    const std::string& Why() const { return why; }
    // The context came up below OpenGL 4.3 core: the driver lacks what the tests need.
    bool TooOld() const { return tooOld; }
    // glGetError now (after every earlier error was read, the value is 0).
    unsigned Error() const;
    QOpenGLContext& Context() { return context; }

private:
    bool TryOnce();

    QOffscreenSurface surface;
    QOpenGLContext context;
    bool ready = false;
    bool tooOld = false;
    std::string why;
};

// Ends a test whose context is not ready: a skip where the runtime is absent, else a failure.
#define POSEWRIGHT_END_WITHOUT_CONTEXT(context)                                                        \
    do {                                                                                               \
        if ((context).TooOld())                                                                        \
            GTEST_SKIP() << "No OpenGL 4.3 core context: " << (context).Why();                        \
        POSEWRIGHT_NO_GL("No OpenGL 4.3 core context: " + (context).Why());                           \
    } while (false)

// The basic, thick-line and main programs from the resources, with mvp and mv the identity.
std::unique_ptr<QOpenGLShaderProgram> MakeBasicProgram();
std::unique_ptr<QOpenGLShaderProgram> MakeThickLineProgram();
std::unique_ptr<QOpenGLShaderProgram> MakeMainProgram();

// Clears a side × side frame buffer (colour and depth) to black, runs draw into it with depth testing
// off, and reads it back (top row first).
QImage DrawIntoImage(QOpenGLContext& context, int side, const std::function<void()>& draw);

// A test with a current context; ends as POSEWRIGHT_END_WITHOUT_CONTEXT says when there is none.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    std::unique_ptr<GLTestContext> gl;
};

} // namespace TAVO::Testing
