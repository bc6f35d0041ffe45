#pragma once
// OpenGL helpers of the renderer. Both work through the current Qt OpenGL
// context of the calling thread, and do nothing without one.
#include <qopengl.h>

#include <cstddef>

namespace TAVO::Common {

// Reads one pending OpenGL error and writes its name ("GL_INVALID_ENUM\n", …,
// "UNKNOWN OPENGL ERROR\n") to standard output; nothing for no error or no context.
void CheckGLError();

// Creates a buffer of count · 4 bytes (contents undefined, GL_DYNAMIC_DRAW) and a
// buffer texture over it with format GL_RGBA32F (four floats per texel). Without a
// current context, or with a negative count, both names are 0 and nothing is created.
void CreateTextureBuffer(GLuint& buffer, GLuint& texture, int count);

// Writes count floats to the start of a buffer made by CreateTextureBuffer through one write-only,
// invalidating mapping (the driver need not keep the old contents); a failed mapping copies nothing.
// Nothing for no context, a zero name or no values.
void WriteTextureBuffer(GLuint buffer, const float* values, std::size_t count);

} // namespace TAVO::Common
