/*
 * Reports OpenGL errors as text and manages float storage that shaders read through a buffer
 * texture. One function allocates the buffer and attaches the texture to it; another later refills
 * that buffer, and the texture shows the new values without being attached again. Both leave the
 * buffer texture target bound to 0 after their work.
 */
#include "core/utils/GLUtils.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <cstring>
#include <iostream>

namespace TAVO::Common {

void CheckGLError()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return;
    // glGetError also clears the flag it returns, so when several errors are pending each call
    // reports a different one.
    const GLenum error = context->functions()->glGetError();
    switch (error) {
    case GL_NO_ERROR: return;
    case 0x0500: std::cout << "GL_INVALID_ENUM\n"; break;
    case 0x0501: std::cout << "GL_INVALID_VALUE\n"; break;
    case 0x0502: std::cout << "GL_INVALID_OPERATION\n"; break;
    case 0x0503: std::cout << "GL_STACK_OVERFLOW\n"; break;
    case 0x0504: std::cout << "GL_STACK_UNDERFLOW\n"; break;
    case 0x0505: std::cout << "GL_OUT_OF_MEMORY\n"; break;
    case 0x0506: std::cout << "GL_INVALID_FRAMEBUFFER_OPERATION\n"; break;
    default: std::cout << "UNKNOWN OPENGL ERROR\n"; break;
    }
}

void CreateTextureBuffer(GLuint& buffer, GLuint& texture, int count)
{
    // Zeroed before the checks, so an early return leaves a name that WriteTextureBuffer skips.
    buffer = 0;
    texture = 0;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || count < 0)
        return;
    QOpenGLExtraFunctions* gl = context->extraFunctions();

    gl->glGenBuffers(1, &buffer);
    gl->glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    // count is in floats, not texels: 8 gives 32 bytes, two RGBA texels. Widening before the
    // multiplication keeps a large count from overflowing int.
    gl->glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(count) * 4, nullptr, GL_DYNAMIC_DRAW);
    gl->glBindBuffer(GL_TEXTURE_BUFFER, 0);

    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_BUFFER, texture);
    gl->glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffer);
    gl->glBindTexture(GL_TEXTURE_BUFFER, 0);
}

void WriteTextureBuffer(GLuint buffer, const float* values, std::size_t count)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || buffer == 0 || count == 0)
        return;
    QOpenGLExtraFunctions* gl = context->extraFunctions();
    const auto bytes = static_cast<GLsizeiptr>(count * sizeof(float));
    gl->glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    if (void* target = gl->glMapBufferRange(GL_TEXTURE_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)) {
        std::memcpy(target, values, static_cast<std::size_t>(bytes));
        // The buffer must be unmapped before a draw may read it.
        gl->glUnmapBuffer(GL_TEXTURE_BUFFER);
    }
    gl->glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

} // namespace TAVO::Common
