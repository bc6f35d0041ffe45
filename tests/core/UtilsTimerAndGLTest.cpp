/*
 * Checks the timer's units and its handling of a start later than the stop, then the OpenGL
 * helpers with and without a current context. The timer checks rely on successive readings never
 * going backwards. The OpenGL checks provoke errors on purpose and compare what CheckGLError
 * prints, then create a texture buffer and query its size.
 */
#include "core/utils/GLUtils.h"
#include "core/utils/HighResTimer.h"
#include "tests/support/GLRuntime.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using TAVO::Common::CheckGLError;
using TAVO::Common::CreateTextureBuffer;
using TAVO::Common::HighResTimer;

TEST(HighResTimer, ElapsedInEachUnitFromOneNonZeroFrequency)
{
    HighResTimer timer;
    EXPECT_GT(timer.frequency, 0);
    timer.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double ms = timer.Elapsed(3);
    const double us = timer.Elapsed(2); // each call takes a new stop reading
    const double ns = timer.Elapsed(1);
    const double s = timer.Elapsed(0);
    EXPECT_GE(ms, 5.0);
    EXPECT_GE(us, ms * 1e3);
    EXPECT_GE(ns, us * 1e3);
    EXPECT_GE(s, ns * 1e-9);
    // A wrong unit would show here: 5 ms is 5000 in microseconds and 5,000,000 in nanoseconds.
    EXPECT_LT(s, 60.0);

    // Elapsed takes a fresh stop reading, so the start is put far ahead of it; the result must be
    // zero, not negative.
    timer.start = timer.stop + 1'000'000'000'000; // a start after the stop reading
    EXPECT_EQ(timer.Elapsed(3), 0.0);
}

TEST(GLUtils, WithoutCurrentContextNothingHappens)
{
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    ::testing::internal::CaptureStdout();
    CheckGLError();
    // Non-zero values show that the call writes 0 to both names even when it creates nothing.
    GLuint buffer = 7, texture = 7;
    CreateTextureBuffer(buffer, texture, 16);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(buffer, 0u);
    EXPECT_EQ(texture, 0u);
}

// Needs an OpenGL 4.3 context (Xvfb with Mesa); skipped where the platform has none, failed where the
// display is up and still gives none.
TEST(GLUtils, ErrorNamesAndTextureBufferWithContext)
{
    QSurfaceFormat format;
    format.setVersion(4, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QOpenGLContext context;
    context.setFormat(format);
    QOffscreenSurface surface;
    surface.setFormat(format);
    const auto attempt = [&] {
        surface.create();
        // The order matters: a context can be made current only once it and the surface have been
        // created.
        return surface.isValid() && context.create() && context.makeCurrent(&surface);
    };
    if (!TAVO::Testing::RetryWhileDisplayUp(attempt))
        POSEWRIGHT_NO_GL("no OpenGL context on this platform");
    QOpenGLExtraFunctions* gl = context.extraFunctions();

    ::testing::internal::CaptureStdout();
    CheckGLError(); // nothing pending
    gl->glBindBuffer(0x1234, 0);
    CheckGLError();
    GLuint scratch = 0;
    gl->glGenBuffers(1, &scratch);
    // A buffer must be bound, or glBufferData would report GL_INVALID_OPERATION and not the
    // GL_INVALID_VALUE that its negative size is meant to cause.
    gl->glBindBuffer(GL_ARRAY_BUFFER, scratch);
    gl->glBufferData(GL_ARRAY_BUFFER, -1, nullptr, GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glDeleteBuffers(1, &scratch);
    CheckGLError();
    CheckGLError(); // already read
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "GL_INVALID_ENUM\nGL_INVALID_VALUE\n");

    GLuint buffer = 0, texture = 0;
    CreateTextureBuffer(buffer, texture, 64);
    EXPECT_NE(buffer, 0u);
    EXPECT_NE(texture, 0u);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    GLint size = 0;
    gl->glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    gl->glGetBufferParameteriv(GL_TEXTURE_BUFFER, GL_BUFFER_SIZE, &size);
    // The size argument counts four-byte units: 64 gives 256 bytes.
    EXPECT_EQ(size, 64 * 4);
    gl->glBindBuffer(GL_TEXTURE_BUFFER, 0);
    gl->glDeleteTextures(1, &texture);
    gl->glDeleteBuffers(1, &buffer);
    // Leaves no context current on this thread, which WithoutCurrentContextNothingHappens requires
    // if tests are repeated or shuffled.
    context.doneCurrent();
}
