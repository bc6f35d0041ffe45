#version 430 core
// Thick-line program, geometry stage: one band per segment p1-p2 of a line strip with adjacency,
// mitred against its neighbours, plus a join triangle at a sharp turn.
layout(lines_adjacency) in;
layout(triangle_strip, max_vertices = 7) out;

uniform float Thickness;
uniform vec2 Viewport;
uniform float MiterLimit;
uniform float aspect = 1.0;

in VertexData {
    vec4 color;
    vec4 pos;
} vIn[4];

out VertexData {
    vec2 dist;
    vec4 color;
    vec4 pos;
} vOut;

vec2 toScreen(vec4 clip)
{
    float w = abs(clip.w) <= 1e-5 ? 1.0 : clip.w;
    return clip.xy / w * Viewport;
}

float toDepth(vec4 clip)
{
    float w = abs(clip.w) <= 1e-5 ? 1.0 : clip.w;
    return clip.z / w;
}

void emitPoint(vec2 screen, float depth, vec2 dist, int from)
{
    vOut.dist = dist;
    vOut.color = vIn[from].color;
    vOut.pos = vIn[from].pos;
    gl_Position = vec4(screen / Viewport, depth, 1.0);
    EmitVertex();
}

float miterLength(vec2 miter, vec2 nrm)
{
    float d = dot(miter, nrm);
    return Thickness / (d == 0.0 ? 1.0 : d);
}

void main()
{
    vec2 p0 = toScreen(gl_in[0].gl_Position);
    vec2 p1 = toScreen(gl_in[1].gl_Position);
    vec2 p2 = toScreen(gl_in[2].gl_Position);
    vec2 p3 = toScreen(gl_in[3].gl_Position);
    float z1 = toDepth(gl_in[1].gl_Position);
    float z2 = toDepth(gl_in[2].gl_Position);

    vec2 dir0 = normalize(p1 - p0);
    vec2 dir1 = normalize(p2 - p1);
    vec2 dir2 = normalize(p3 - p2);
    vec2 nrm0 = vec2(-dir0.y, dir0.x);
    vec2 nrm1 = vec2(-dir1.y, dir1.x);
    vec2 nrm2 = vec2(-dir2.y, dir2.x);

    vec2 miterA = normalize(nrm0 + nrm1);
    vec2 miterB = normalize(nrm1 + nrm2);
    float lengthA = miterLength(miterA, nrm1);
    float lengthB = miterLength(miterB, nrm2);

    if (dot(dir0, dir1) < -MiterLimit) {
        miterA = nrm1;
        lengthA = Thickness;
        if (dot(dir0, nrm1) > 0.0) {
            emitPoint(p1 + Thickness * nrm0, z1, Thickness * nrm0, 1);
            emitPoint(p1 + Thickness * nrm1, z1, Thickness * nrm1, 1);
        } else {
            emitPoint(p1 - Thickness * nrm1, z1, Thickness * nrm1, 1);
            emitPoint(p1 - Thickness * nrm0, z1, Thickness * nrm0, 1);
        }
        emitPoint(p1, z1, vec2(0.0), 1);
        EndPrimitive();
    }
    if (dot(dir1, dir2) < -MiterLimit) {
        miterB = nrm1;
        lengthB = Thickness;
    }

    vec2 a = lengthA * miterA;
    a.y *= aspect;
    emitPoint(p1 + a, z1, a, 1);
    emitPoint(p1 - a, z1, a, 1);
    vec2 b = lengthB * miterB;
    b.y *= aspect;
    emitPoint(p2 + b, z2, b, 2);
    emitPoint(p2 - b, z2, b, 2);
    EndPrimitive();
}
