#pragma once
// OpenGL helpers of the renderer. Both work through the current Qt OpenGL
// context of the calling thread, and do nothing without one.
#include <qopengl.h>

namespace TAVO::Common {

// Reads one pending OpenGL error and writes its name ("GL_INVALID_ENUM\n", …,
// "UNKNOWN OPENGL ERROR\n") to standard output; nothing for no error or no context.
void CheckGLError();

// Creates a buffer of count · 4 bytes (contents undefined, GL_DYNAMIC_DRAW) and a
// buffer texture over it with format GL_RGBA32F (four floats per texel). Without a
// current context, or with a negative count, both names are 0 and nothing is created.
void CreateTextureBuffer(GLuint& buffer, GLuint& texture, int count);

} // namespace TAVO::Common
