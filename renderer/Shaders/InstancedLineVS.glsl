#version 430 core
// Key-editor curve segments and tangent lines (widened by the thick-line geometry stage): one instance
// per record of "CPLineTex", two ends of (time, value, kind, mode). Even vertices take the first end,
// odd ones the second; their own positions are ignored. Mode 3 holds the first end's value across the
// segment, mode 4 the second's (step curves).
in vec4 position;
in vec4 incolor;

uniform mat4 mvp;
uniform mat4 modelmat;
uniform samplerBuffer CPLineTex;
uniform vec4 ScaleTrans;

out VertexData {
    vec4 color;
    vec4 pos;
} vOut;

vec4 LineColour(float kind)
{
    if (kind == 0.0)
        return vec4(0.7, 0.21, 0.21, 0.5);
    if (kind == 1.0)
        return vec4(0.21, 0.7, 0.21, 0.5);
    if (kind == 2.0)
        return vec4(0.21, 0.21, 0.7, 0.5);
    if (kind == 3.0)
        return vec4(245.0, 66.0, 224.0, 255.0) / 255.0;
    return vec4(1.0, 1.0, 0.0, 1.0);
}

void main()
{
    vec4 first = texelFetch(CPLineTex, 2 * gl_InstanceID);
    vec4 second = texelFetch(CPLineTex, 2 * gl_InstanceID + 1);
    vec4 end = (gl_VertexID % 2 == 0) ? first : second;
    float value = end.y;
    if (first.w == 3.0)
        value = first.y;
    else if (first.w == 4.0)
        value = second.y;
    vec4 p = vec4(end.x * ScaleTrans.x + ScaleTrans.z, value * ScaleTrans.y + ScaleTrans.w, 0.0, 1.0);
    gl_Position = mvp * modelmat * p;
    vOut.color = LineColour(end.z);
    vOut.pos = modelmat * p;
}
