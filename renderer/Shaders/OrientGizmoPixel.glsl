#version 430 core
in vec4 vColor;

uniform vec4 hoverColor;
uniform vec4 selectColor;

layout(location = 0) out vec4 fragColor;

void main()
{
    fragColor = vColor;
}
