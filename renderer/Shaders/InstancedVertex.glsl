#version 430 core
// Instanced program, vertex stage: joints, bones, transforms, transform lines, curve keys, tangent
// handles and tangent lines, one draw per shape. Instance i's world matrix is texels 4i..4i+3 of
// WTTex (rows of the row-vector matrix, read as columns); its flags are texels 2i, 2i+1 of dataTex.
in vec3 position;
in vec3 normal;
in vec4 color;
in vec2 texcoord;

uniform mat4 mvp;
uniform mat4 modelmat;
uniform bool useOrtho = false;
uniform float closeDepth = -1.0;
uniform samplerBuffer WTTex;
uniform samplerBuffer dataTex;
uniform samplerBuffer boneOrLineTex;
uniform samplerBuffer TanWTTex;
uniform int dataSize = 2;
uniform bool renderJoint = false;
uniform bool renderRJoint = false;
uniform bool renderRTJoint = false;
uniform bool renderCP = false;
uniform bool renderTangentPoint = false;
uniform bool renderTangentLine = false;
uniform bool renderBone = false;
uniform bool renderTransLine = false;
uniform bool renderAxis = false;
uniform bool faceCamera = false;
uniform vec3 camEye;
uniform vec3 camUp;
uniform float spriteLen = 0.12;
uniform float currentSize = 1.0;
uniform vec4 hoverColor;
uniform vec4 selectColor;
uniform vec4 recruitColor;
uniform vec4 pinnedColor;
uniform vec4 animatedColor;

out vec4 vColor;
out vec4 vWorld;
out vec2 vTexcoord;
out float vHighlight;
out float vDepthFactor;
flat out int vSelector;

mat4 matrixAt(samplerBuffer matrices, int i)
{
    return mat4(texelFetch(matrices, 4 * i), texelFetch(matrices, 4 * i + 1), texelFetch(matrices, 4 * i + 2),
                texelFetch(matrices, 4 * i + 3));
}

mat4 withoutRotation(mat4 m)
{
    return mat4(vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, 0, 1, 0), m[3]);
}

void main()
{
    int i = gl_InstanceID;
    vec4 colour = color;
    float h = 1.0;
    float c = 0.0;
    int selector = 0;
    vec4 p = vec4(position, 1.0);
    mat4 WT = matrixAt(WTTex, i);
    mat4 M = modelmat;
    vec4 q;

    if (renderJoint || renderCP || renderTangentPoint) {
        vec4 D0 = texelFetch(dataTex, dataSize * i);
        vec4 D1 = texelFetch(dataTex, dataSize * i + 1);
        if (renderCP && D0.w > 0.5) {
            colour = mix(vec4(0, 1, 0, 1), vec4(1, 0, 0, 1), D0.z / D0.w);
            selector = int(D1.y);
        }
        if (renderJoint) {
            if (D1.w > 0.0)
                colour = animatedColor;
            if (D0.w > 0.0)
                colour = pinnedColor;
            if (D0.z > 0.0)
                colour = recruitColor;
        }
        if (D0.x > 0.0 && D0.x < 2.0) {
            h = 0.0;
            colour = hoverColor;
        }
        if (D0.y > 0.0) {
            h = 0.0;
            colour = selectColor;
        }
        if (renderTangentPoint && D0.z < 0.5)
            p = vec4(0, 0, 0, 1);
        if (renderJoint) {
            c = D1.x;
            selector = int(D1.y);
            if ((renderRJoint && D1.y == 1.0) || (renderRTJoint && D1.y == 0.0))
                p = vec4(0, 0, 0, 1);
            if (D0.x >= 2.0) {
                p = vec4(0, 0, 0, 1);
                colour = vec4(0);
            }
        }
        M = mat4(vec4(D1.z, 0, 0, 0), vec4(0, D1.z, 0, 0), vec4(0, 0, D1.z, 0), vec4(0, 0, 0, 1)) * M;
    }

    if (renderBone || renderTransLine || renderTangentLine) {
        vec4 L = texelFetch(boneOrLineTex, i);
        int a = int(L.x);
        int b = int(L.y);
        mat4 W1 = matrixAt(WTTex, a);
        mat4 W2 = matrixAt(WTTex, b);
        if (renderTangentLine) {
            W2 = W1;
            W1 = matrixAt(TanWTTex, b);
        }
        if (renderBone || renderTransLine) {
            vec4 Da = texelFetch(dataTex, dataSize * a), Db = texelFetch(dataTex, dataSize * b);
            vec4 Ea = texelFetch(dataTex, dataSize * a + 1), Eb = texelFetch(dataTex, dataSize * b + 1);
            if (Ea.w > 0.0 && Eb.w > 0.0)
                colour = animatedColor;
            if (renderBone) {
                if (Da.w > 0.0 && Db.w > 0.0)
                    colour = pinnedColor;
                if (Da.z > 0.0 && Db.z > 0.0)
                    colour = recruitColor;
            }
            colour.a = 0.7;
            c = (Ea.x + Eb.x) / 2.0;
            selector = 0;
            if (Da.x >= 2.0)
                colour.a = 0.0;
        }
        vec3 diff = W1[3].xyz - W2[3].xyz;
        vec3 spacing = renderTangentLine ? vec3(0) : normalize(diff) * spriteLen * currentSize * 0.5;
        diff = length(spacing) > length(diff) ? vec3(0) : diff - spacing;
        mat4 S = mat4(1.0);
        if (!renderTangentLine) {
            S[0][0] = currentSize;
            S[2][2] = currentSize;
        }
        S[1][1] = length(diff) / spriteLen;
        S[3][1] = -spriteLen * S[1][1] / 2.0;
        vec3 t = W1[3].xyz;
        vec3 Z = normalize(t - camEye);
        vec3 Y = normalize(camUp);
        vec3 X = normalize(cross(Y, Z));
        Y = normalize(cross(Z, X));
        Y = normalize(diff);
        X = normalize(cross(Y, Z));
        Z = normalize(cross(X, Y));
        mat4 R = mat4(vec4(X, 0), vec4(Y, 0), vec4(Z, 0), vec4(0, 0, 0, 1));
        W1 = withoutRotation(W1);
        W1[3].xyz -= spacing / 2.0;
        q = W1 * R * S * p;
    } else {
        if (faceCamera) {
            vec3 t = WT[3].xyz;
            vec3 Z = normalize(t - camEye);
            vec3 Y = normalize(camUp);
            vec3 X = cross(Y, Z);
            Y = cross(Z, X);
            X = normalize(X);
            Y = normalize(Y);
            WT = withoutRotation(WT);
            M = mat4(vec4(X, 0), vec4(Y, 0), vec4(Z, 0), vec4(0, 0, 0, 1)) * M;
        }
        q = WT * M * p;
    }
    if (renderAxis && texelFetch(dataTex, dataSize * i + 1).w < 0.5)
        q = vec4(0, 0, 0, 1);

    gl_Position = mvp * q;
    if (closeDepth > 0.0) {
        if (useOrtho)
            gl_Position.z = -1.0;
        else
            gl_Position.z *= closeDepth;
    }
    vColor = colour;
    vWorld = q;
    vTexcoord = texcoord;
    vHighlight = h;
    vDepthFactor = c;
    vSelector = selector;
}
