#version 430 core
// Weight-paint compute program. Placeholder until the weight-paint pass: it declares the frame's
// uniforms and does nothing.
layout(local_size_x = 64) in;

uniform mat4 mvp;
uniform mat4 mv;
uniform vec2 mousePos;
uniform float radius;
uniform bool autoNormalize;
uniform bool throughAll;
uniform float aspect;
uniform vec3 cameye;
uniform vec3 camcenter;
uniform float znear;
uniform float zfar;
uniform float maxWeight;
uniform float strength;

void main()
{
}
