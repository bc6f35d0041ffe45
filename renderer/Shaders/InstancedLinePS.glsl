#version 430 core
in VertexData {
    vec2 dist;
    vec4 color;
    vec4 pos;
} vIn;

layout(location = 0) out vec4 fragColor;

void main()
{
    fragColor = vIn.color;
}
