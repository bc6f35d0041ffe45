#version 430 core
// An off-screen picture stretched over its item: one quad, its texture coordinates chosen by the item.
in vec2 verCoord;
in vec2 texCoord;
out vec2 uv;

void main()
{
    gl_Position = vec4(verCoord, 0.0, 1.0);
    uv = texCoord;
}
