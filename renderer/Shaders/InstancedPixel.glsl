#version 430 core
// Instanced program, fragment stage: icons are distance images (a value at or above 0.5 lies outside
// the shape); instances that are neither hovered nor selected darken with their depth factor.
struct Material {
    vec2 sttiling;
};

in vec4 vColor;
in vec4 vWorld;
in vec2 vTexcoord;
in float vHighlight;
in float vDepthFactor;
flat in int vSelector;

uniform Material material;
// Every sprite binds its selected icon to unit 0.
uniform sampler2D tex;
uniform bool textureStensil = false;

layout(location = 0) out vec4 fragColor;

void main()
{
    vec4 colour = vColor;
    if (textureStensil) {
        float d = texture(tex, vTexcoord * material.sttiling).r;
        if (d >= 0.5)
            discard;
    }
    fragColor = colour * (1.0 - vDepthFactor * vHighlight);
}
