#version 430 core
// Translate and scale gizmo parts, instanced over every gizmo of the kind. Per instance i the matrix is
// texels 4i..4i+3 of WTTex (the columns of the gizmo's transform) and the state record texels
// 6i..6i+5 of dataTex: hover (x, y, z, all), selected (x, y, z, all), the visibility of the XY, YZ and
// ZX quarters, and the gizmo's own visibility. "drawing" names the one part being drawn.
in vec3 position;
in vec3 normal;
in vec4 color;

uniform mat4 mvp;
uniform mat4 modelmat;
uniform float closeDepth = -1.0;
uniform bool useOrtho = false;
uniform samplerBuffer WTTex;
uniform samplerBuffer dataTex;
uniform bool constantSize = false;
uniform vec3 camEye;
uniform bool drawing[19];
uniform float size = 1.0;
uniform vec4 hoverColor;
uniform vec4 selectColor;

out VertexData {
    vec4 pos;
    vec4 color;
} vertexOut;

// The axes a part answers to: an axis its own, the centre all three, a quarter its plane's two.
bvec3 PartAxes(int part)
{
    if (part <= 1)
        return bvec3(true, false, false);
    if (part <= 3)
        return bvec3(false, true, false);
    if (part <= 5)
        return bvec3(false, false, true);
    if (part == 6)
        return bvec3(true);
    if (part <= 10)
        return bvec3(true, true, false);
    if (part <= 14)
        return bvec3(false, true, true);
    return bvec3(true, false, true);
}

bool Covers(bvec3 wanted, bvec3 raised)
{
    return (!wanted.x || raised.x) && (!wanted.y || raised.y) && (!wanted.z || raised.z);
}

bvec3 Raised(vec4 flags)
{
    return flags.w > 0.0 ? bvec3(true) : greaterThan(flags.xyz, vec3(0.5));
}

void main()
{
    const int i = gl_InstanceID;
    mat4 WT = mat4(texelFetch(WTTex, 4 * i), texelFetch(WTTex, 4 * i + 1), texelFetch(WTTex, 4 * i + 2),
                   texelFetch(WTTex, 4 * i + 3));
    vec4 hover = texelFetch(dataTex, 6 * i);
    vec4 selected = texelFetch(dataTex, 6 * i + 1);
    vec4 quarters[3] = vec4[3](texelFetch(dataTex, 6 * i + 2), texelFetch(dataTex, 6 * i + 3),
                               texelFetch(dataTex, 6 * i + 4));
    vec4 extra = texelFetch(dataTex, 6 * i + 5);

    int part = 0;
    for (int k = 0; k < 19; ++k)
        if (drawing[k])
            part = k;

    vec4 colour = color;
    bvec3 axes = PartAxes(part);
    if (Covers(axes, Raised(selected)))
        colour = selectColor;
    if (Covers(axes, Raised(hover)))
        colour = hoverColor;

    bool hidden = extra.x < 0.5;
    if (part >= 7) {
        int plane = (part - 7) / 4;
        hidden = hidden || quarters[plane][(part - 7) % 4] < 0.5;
    }
    if (hidden) {
        gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
        vertexOut.pos = vec4(0.0, 0.0, 0.0, 1.0);
        vertexOut.color = colour;
        return;
    }

    float dn = constantSize ? distance(camEye, WT[3].xyz) : 1.0;
    float s = dn * 0.05 * size;
    vec4 pos = WT * mat4(vec4(s, 0, 0, 0), vec4(0, s, 0, 0), vec4(0, 0, s, 0), vec4(0, 0, 0, 1)) * modelmat *
               vec4(position, 1.0);
    gl_Position = mvp * pos;
    if (closeDepth > 0.0) {
        if (useOrtho)
            gl_Position.z = -1.0;
        else
            gl_Position.z *= closeDepth;
    }
    vertexOut.pos = pos;
    vertexOut.color = colour;
}
