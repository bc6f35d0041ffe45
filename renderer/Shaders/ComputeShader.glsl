#version 430 core
// Weight-paint brush step: one invocation per vertex of a mesh part. Each vertex under the round
// brush (or whose X mirror image is under it) gains weight of the painted joint, or loses it when
// "negate" is set; the vertex's four weights and joint indices go to "out_weights" and "out_ids" at
// texel (x, y) = vertex y * maxTexSize + x, unchanged for vertices the brush misses.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

// The 26-float vertex record of the part's vertex buffer (104 bytes, no padding).
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float tx, ty, tz;
    float bnx, bny, bnz;
    float s0, t0;
    float id0, id1, id2, id3;
    float w0, w1, w2, w3;
    float c0, c1, c2, c3;
};
layout(std430, binding = 2) buffer VertexRecords {
    Vertex vertices[];
};
layout(rgba32f, binding = 0) uniform image2D out_weights;
layout(rgba32f, binding = 1) uniform image2D out_ids;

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
uniform int selectedJntID;
uniform int xmirrorJntID;
uniform bool useXmirror;
uniform bool negate;
uniform int maxTexSize;
uniform int noofverts;
uniform bool isSkinning;
uniform mat4 modelmat;
uniform samplerBuffer jointWTs_tex;
uniform samplerBuffer bindMats_tex;
uniform sampler2D depth_tex;
uniform bool visiblePass;

mat4 MatrixAt(samplerBuffer matrices, int index)
{
    return mat4(texelFetch(matrices, index), texelFetch(matrices, index + 1), texelFetch(matrices, index + 2),
                texelFetch(matrices, index + 3));
}

// The position the mesh pass draws: skinned as the vertex stage skins (entries outside either matrix
// list add nothing; no usable influence leaves the vertex where it is).
vec4 PosedPosition(vec4 p, ivec4 ids, vec4 w)
{
    if (!isSkinning)
        return p;
    int joints = textureSize(jointWTs_tex) / 4;
    int binds = textureSize(bindMats_tex) / 4;
    mat4 skin = mat4(0.0);
    float total = 0.0;
    for (int k = 0; k < 4; ++k) {
        int entry = ids[k];
        if (entry < 0 || entry >= joints || entry >= binds)
            continue;
        skin += (MatrixAt(jointWTs_tex, entry * 4) * MatrixAt(bindMats_tex, entry * 4)) * w[k];
        total += w[k];
    }
    return total > 0.0 ? skin * p : p;
}

// Scene distance at a screen position (normalised device coordinates) from the part's depth.
float SceneDistance(vec2 s)
{
    float d = texture(depth_tex, (s + 1.0) / 2.0).r;
    return 2.0 * zfar * znear / (zfar + znear - (zfar - znear) * (2.0 * d - 1.0));
}

float Falloff(float l)
{
    float sigma = radius;
    return (1.0 / (sigma * sqrt(2.0 * 3.14))) * exp(-pow(l / radius, 2.0) / (2.0 * sigma * sigma));
}

void main()
{
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    int t = texel.y * maxTexSize + texel.x;
    if (t >= noofverts)
        return;
    Vertex v = vertices[t];
    ivec4 ids = ivec4(int(v.id0), int(v.id1), int(v.id2), int(v.id3));
    vec4 w = vec4(v.w0, v.w1, v.w2, v.w3);

    vec4 p = PosedPosition(vec4(v.x, v.y, v.z, 1.0), ids, w);
    vec4 pm = vec4(-p.x, p.yzw);
    vec4 c = mvp * modelmat * p;
    vec4 cm = mvp * modelmat * pm;
    vec2 s = c.xy / c.w;
    vec2 sm = cm.xy / cm.w;
    vec2 m = mousePos * 2.0 - 1.0;
    bool inside = c.z / c.w >= -1.0 && c.z / c.w <= 1.0;
    bool insideM = cm.z / cm.w >= -1.0 && cm.z / cm.w <= 1.0;

    vec2 e = s - m;
    e.x *= aspect;
    vec2 em = sm - m;
    em.x *= aspect;
    float L = length(e);
    float Lm = length(em);

    bool visible = true;
    bool visibleM = true;
    if (!throughAll) {
        visible = inside && c.z <= SceneDistance(s);
        visibleM = insideM && cm.z <= SceneDistance(sm);
    }

    bool hit = false;
    float amount = 0.0;
    int joint = selectedJntID;
    if (L < radius && visible) {
        hit = true;
        amount = Falloff(L);
    }
    // The mirrored hit replaces the direct one, but only for a mirror joint the mesh is bound to.
    if (useXmirror && xmirrorJntID >= 0 && Lm < radius && visibleM) {
        hit = true;
        amount = Falloff(Lm);
        joint = xmirrorJntID;
    }
    if (!hit) {
        imageStore(out_weights, texel, w);
        imageStore(out_ids, texel, vec4(ids));
        return;
    }

    int slot = -1;
    for (int k = 0; k < 4; ++k)
        if (ids[k] == joint)
            slot = k;
    if (negate) {
        if (slot >= 0)
            w[slot] = max(w[slot] - strength * amount, 0.00001);
    } else {
        if (slot < 0) {
            // The smallest weight gives way, the highest slot on ties.
            slot = 0;
            float smallest = w[0];
            for (int k = 1; k < 4; ++k)
                if (w[k] <= smallest) {
                    smallest = w[k];
                    slot = k;
                }
            ids[slot] = joint;
        }
        w[slot] = min(w[slot] + strength * amount, maxWeight);
    }
    if (autoNormalize) {
        float total = w[0] + w[1] + w[2] + w[3];
        if (total > 0.0)
            w /= total;
    }
    imageStore(out_weights, texel, w);
    imageStore(out_ids, texel, vec4(ids));
}
