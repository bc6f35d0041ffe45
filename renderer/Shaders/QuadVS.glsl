#version 430 core
// Quad program, vertex stage: the full-screen quads of the transparency composite and the final copy.
in vec3 position;
in vec4 color;
in vec2 texcoord;

uniform mat4 modelmat;

out vec4 vColor;
out vec2 vTexcoord;

void main()
{
    gl_Position = modelmat * vec4(position, 1.0);
    vColor = color;
    vTexcoord = texcoord;
}
