#version 430 core
// Main program, vertex stage: places meshes (with GPU skinning from the joint and bind matrix
// buffer textures), drawables and icons, and computes the heat maps of blend weights and extra values.
in vec3 position;
in vec3 normal;
in vec3 tangent;
in vec3 bitangent;
in vec4 color;
in vec2 texcoord;
in vec4 blendWeights;
in vec4 bindMatIndices;
in vec4 vertexExtraAtts;

uniform mat4 mvp;
uniform mat4 mv;
uniform mat4 modelmat;
uniform float closeDepth = -1.0;
uniform bool useOrtho = false;
uniform bool textureStensil = false;
uniform bool useCurrentSize = false;
uniform float currentSize = 1.0;
uniform bool isSkinning = false;
uniform bool weightPaintingMode = false;
uniform bool showExtra = false;
uniform int dataSize = 2;
// Four texels per matrix, one row of the row-major matrix each. The bindings are only defaults that
// keep samplers of different types on different units until the renderer sets the units it uses.
layout(binding = 15) uniform samplerBuffer jointWTs_tex;
layout(binding = 14) uniform samplerBuffer bindMats_tex;
layout(binding = 13) uniform samplerBuffer jointData_tex;
// Bind index -> skeleton joint index of the joint data (-1: none); any length.
layout(binding = 11) uniform isamplerBuffer jntDataMapping;

// With DIRECT_TO_FRAGMENT defined the program has no geometry stage (no wireframe style is drawn) and
// the fragment stage reads these outputs itself; its edge distances are then never used.
#ifdef DIRECT_TO_FRAGMENT
out FragmentData {
#else
out VertexData {
#endif
    vec4 color;
    vec2 texcoord;
    vec4 worldPos;
    vec3 normal;
    mat3 tbn;
#ifdef DIRECT_TO_FRAGMENT
    noperspective vec3 distance;
#endif
} vOut;

mat4 MatrixAt(samplerBuffer matrices, int index)
{
    return mat4(texelFetch(matrices, index), texelFetch(matrices, index + 1), texelFetch(matrices, index + 2),
                texelFetch(matrices, index + 3));
}

// With WITHOUT_HEAT_MAP defined no draw of the frame shows weights or extra values (the frame keeps
// `showExtra` and `weightPaintingMode` off): the heat map is left out, since a software vertex stage
// runs a branch whose switch is off as well.
#ifndef WITHOUT_HEAT_MAP
// Whether the joint of bind entry `entry` is selected (second component of its first data texel).
bool JointSelected(int entry)
{
    if (entry < 0 || entry >= textureSize(jntDataMapping))
        return false;
    int joint = texelFetch(jntDataMapping, entry).r;
    if (joint < 0)
        return false;
    int texel = joint * dataSize;
    if (texel >= textureSize(jointData_tex))
        return false;
    return texelFetch(jointData_tex, texel).y > 0.0;
}

// Blue -> green -> yellow -> red over the summed values of the influences on selected joints;
// opaque black when no influence is on a selected joint.
vec4 HeatMap(vec4 values)
{
    float u = 0.0;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        if (JointSelected(int(bindMatIndices[i]))) {
            u += values[i];
            any = true;
        }
    }
    if (!any)
        return vec4(0.0, 0.0, 0.0, 1.0);
    u = clamp(u, 0.0, 1.0);
    const vec4 blue = vec4(0.0, 0.0, 0.2, 1.0);
    const vec4 green = vec4(0.0, 1.0, 0.0, 1.0);
    const vec4 yellow = vec4(1.0, 1.0, 0.0, 1.0);
    const vec4 red = vec4(1.0, 0.0, 0.0, 1.0);
    if (u < 0.33)
        return mix(blue, green, u / 0.33);
    if (u < 0.66)
        return mix(green, yellow, (u - 0.33) / 0.33);
    return mix(yellow, red, (u - 0.66) / 0.34);
}
#endif

void main()
{
    vec4 colour = weightPaintingMode ? vec4(0.0, 0.0, 0.2, 1.0) : color;
    mat4 model = modelmat;
    // Icons keep the renderables' display size.
    if (textureStensil || useCurrentSize)
        model = model * mat4(vec4(currentSize, 0.0, 0.0, 0.0), vec4(0.0, currentSize, 0.0, 0.0),
                             vec4(0.0, 0.0, currentSize, 0.0), vec4(0.0, 0.0, 0.0, 1.0));
#ifndef WITHOUT_HEAT_MAP
    if (showExtra)
        colour = HeatMap(vertexExtraAtts);
    // The weights show whether or not the mesh is drawn skinned: an unskinned mesh is painted too.
    if (weightPaintingMode)
        colour = HeatMap(blendWeights);
#else
    // Keeps vertexExtraAtts an active input, so that a vertex array set up while this variant is
    // linked finds its location and feeds it once the heat maps return (the switch is off here).
    if (showExtra)
        colour = vertexExtraAtts;
#endif

    vec4 world = model * vec4(position, 1.0);
    vec3 n = normal, t = tangent, b = bitangent;
    if (isSkinning) {
        mat4 skin = mat4(0.0);
        float total = 0.0;
        int joints = textureSize(jointWTs_tex) / 4;
        int binds = textureSize(bindMats_tex) / 4;
        for (int i = 0; i < 4; ++i) {
            int entry = int(bindMatIndices[i]);
            // A negative index, or one beyond either matrix list, contributes nothing.
            if (entry < 0 || entry >= joints || entry >= binds)
                continue;
            skin += (MatrixAt(jointWTs_tex, entry * 4) * MatrixAt(bindMats_tex, entry * 4)) * blendWeights[i];
            total += blendWeights[i];
        }
        if (total > 0.0) {
            skin = skin * model;
            world = skin * vec4(position, 1.0);
            n = (skin * vec4(normal, 0.0)).xyz;
            t = (skin * vec4(tangent, 0.0)).xyz;
            b = (skin * vec4(bitangent, 0.0)).xyz;
            model = mat4(1.0);
        }
    }
    gl_Position = mvp * world;
    vec3 T = normalize((model * vec4(t, 0.0)).xyz);
    vec3 B = normalize((model * vec4(b, 0.0)).xyz);
    vec3 N = normalize((model * vec4(n, 0.0)).xyz);
    if (closeDepth > 0.0) {
        if (useOrtho)
            gl_Position.z = -1.0;
        else
            gl_Position.z *= closeDepth;
    }
    vOut.color = colour;
    vOut.texcoord = texcoord;
    vOut.worldPos = world;
    vOut.normal = N;
    vOut.tbn = mat3(T, B, N);
#ifdef DIRECT_TO_FRAGMENT
    vOut.distance = vec3(0.0);
#endif
}
