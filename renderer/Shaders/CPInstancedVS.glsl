#version 430 core
// Key-editor key markers and timeline ticks: one instance per 8-float record of "CPTex" (time, value,
// kind, selected, code, 0, 0, 0), placed by "ScaleTrans" in the drawing space; the marker's own y is
// scaled by "aspect" so that it keeps its shape on an item that is not 16:9.
in vec3 position;
in vec3 normal;
in vec4 incolor;
in vec2 texcoord;

uniform mat4 mvp;
uniform mat4 modelmat;
uniform vec2 Viewport;
uniform samplerBuffer CPTex;
uniform vec4 ScaleTrans;
uniform float aspect = 1.0;

out vec4 vColor;

vec4 MarkerColour(float kind, float selected, float code)
{
    if (selected > 0.5)
        return vec4(1.0);
    if (code == 1.0)
        return vec4(252.0, 123.0, 3.0, 255.0) / 255.0;
    if (kind == 0.0)
        return vec4(0.7, 0.21, 0.21, 1.0);
    if (kind == 1.0)
        return vec4(0.21, 0.7, 0.21, 1.0);
    if (kind == 2.0)
        return vec4(0.21, 0.31, 0.8, 1.0);
    if (kind == 3.0)
        return vec4(245.0, 66.0, 224.0, 255.0) / 255.0;
    if (kind == 4.0)
        return vec4(50.0, 168.0, 82.0, 255.0) / 255.0;
    return vec4(252.0, 123.0, 3.0, 255.0) / 255.0;
}

void main()
{
    vec4 a = texelFetch(CPTex, 2 * gl_InstanceID);
    vec4 b = texelFetch(CPTex, 2 * gl_InstanceID + 1);
    vec3 p = position;
    p.y *= aspect;
    p += vec3(a.x * ScaleTrans.x + ScaleTrans.z, a.y * ScaleTrans.y + ScaleTrans.w, 0.0);
    gl_Position = mvp * modelmat * vec4(p, 1.0);
    vColor = MarkerColour(a.z, a.w, b.x);
}
