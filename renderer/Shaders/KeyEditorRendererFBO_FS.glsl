#version 430 core
uniform sampler2D tex;
in vec2 uv;
layout(location = 0) out vec4 fragColor;

void main()
{
    fragColor = texture(tex, uv);
}
