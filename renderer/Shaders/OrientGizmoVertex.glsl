#version 430 core
// Rotate gizmo rings, instanced over every rotate gizmo. Per instance i the matrix is texels 4i..4i+3
// of WTTex and the state record texels 3i..3i+2 of dataTex: hover (x, y, z, view ring), selected (same
// order), visibility. The view ring (faceCamera) is turned to lie across the line of sight whatever the
// gizmo's own orientation.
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
uniform vec3 camUp;
uniform bool drawing[4];
uniform bool faceCamera = false;
uniform float size = 1.0;
uniform vec4 hoverColor;
uniform vec4 selectColor;

out VertexData {
    vec4 pos;
    vec4 color;
} vertexOut;

void main()
{
    const int i = gl_InstanceID;
    mat4 WT = mat4(texelFetch(WTTex, 4 * i), texelFetch(WTTex, 4 * i + 1), texelFetch(WTTex, 4 * i + 2),
                   texelFetch(WTTex, 4 * i + 3));
    vec4 hover = texelFetch(dataTex, 3 * i);
    vec4 selected = texelFetch(dataTex, 3 * i + 1);
    vec4 shown = texelFetch(dataTex, 3 * i + 2);

    int ring = 0;
    for (int k = 0; k < 4; ++k)
        if (drawing[k])
            ring = k;

    vec4 colour = color;
    if (selected[ring] > 0.5)
        colour = selectColor;
    if (hover[ring] > 0.5)
        colour = hoverColor;
    if (shown.x < 0.5) {
        gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
        vertexOut.pos = vec4(0.0, 0.0, 0.0, 1.0);
        vertexOut.color = colour;
        return;
    }

    mat4 M = modelmat;
    if (faceCamera) {
        vec3 Z = normalize(WT[3].xyz - camEye);
        vec3 Y = normalize(camUp);
        vec3 X = normalize(cross(Y, Z));
        Y = normalize(cross(Z, X));
        WT[0] = vec4(1, 0, 0, 0);
        WT[1] = vec4(0, 1, 0, 0);
        WT[2] = vec4(0, 0, 1, 0);
        M = mat4(vec4(X, 0), vec4(Y, 0), vec4(Z, 0), vec4(0, 0, 0, 1)) * M;
    }
    float base = 0.07 * size;
    vec4 pos;
    if (constantSize) {
        float s = distance(camEye, WT[3].xyz) * base;
        pos = WT * mat4(vec4(s, 0, 0, 0), vec4(0, s, 0, 0), vec4(0, 0, s, 0), vec4(0, 0, 0, 1)) * M *
              vec4(position, 1.0);
    } else {
        pos = WT * M * vec4(position, 1.0);
    }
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
