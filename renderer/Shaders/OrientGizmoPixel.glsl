#version 430 core
in VertexData {
    vec4 pos;
    vec4 color;
} vertexIn;

layout(location = 0) out vec4 fragColor;

void main()
{
    fragColor = vertexIn.color;
}
