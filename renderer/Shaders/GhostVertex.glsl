#version 430 core
// Ghost program, vertex stage: one instance per ghost frame. The instance's joint matrices start at
// texel instance × noofmats × 4 of ghostJointWTs_tex (four texels per matrix, its rows); the colour
// tells the frame's place in time against the current frame.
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
uniform mat4 modelmat;
uniform float closeDepth = -1.0;
uniform bool isSkinning = false;
uniform bool useOrtho = false;
uniform int noofmats = 0;
uniform int noofframes = 0;
uniform int parentJointIndex = -1;
uniform isamplerBuffer jntGTMapping;
uniform samplerBuffer bindMats_tex;
uniform samplerBuffer ghostJointWTs_tex;
uniform float startTime = 0.0;
uniform float endTime = 0.0;
uniform float currentTime = 0.0;
uniform float snap = 1.0;
uniform int mode = 0;
uniform vec4 ghostColor0;
uniform vec4 ghostColor1;
uniform vec4 ghostColor2;
uniform vec4 ghostColor3;

out vec4 vColor;

mat4 MatrixAt(samplerBuffer texels, int first)
{
    return mat4(texelFetch(texels, first), texelFetch(texels, first + 1), texelFetch(texels, first + 2),
                texelFetch(texels, first + 3));
}

mat4 GhostJoint(int joint)
{
    return MatrixAt(ghostJointWTs_tex, (gl_InstanceID * noofmats + joint) * 4);
}

float Remap(float a, float b, float x)
{
    return (x - a) / (b - a);
}

vec4 GhostColour()
{
    float i = float(gl_InstanceID);
    if (mode != 0)
        return mix(ghostColor0, ghostColor3, Remap(0.1, float(noofframes), i));
    float t = clamp(currentTime, startTime, endTime);
    // A step that is not positive has no ghost before the current frame but the first.
    int m = snap > 0.0 ? int((t - startTime) / snap) : 0;
    if (gl_InstanceID == 0 && currentTime < startTime)
        return ghostColor2;
    if (gl_InstanceID <= m)
        return mix(ghostColor0, ghostColor1, Remap(0.1, float(m), i));
    return mix(ghostColor2, ghostColor3, Remap(float(m), float(noofframes), i));
}

void main()
{
    vec4 p = vec4(position, 1.0);
    if (isSkinning) {
        mat4 skin = mat4(0.0);
        for (int k = 0; k < 4; ++k) {
            int b = int(bindMatIndices[k]);
            mat4 bind = MatrixAt(bindMats_tex, b * 4);
            skin += GhostJoint(texelFetch(jntGTMapping, b).r) * bind * blendWeights[k];
        }
        p = skin * p;
    }
    mat4 model = parentJointIndex >= 0 ? GhostJoint(parentJointIndex) * modelmat : modelmat;
    gl_Position = mvp * model * p;
    if (closeDepth > 0.0) {
        if (useOrtho)
            gl_Position.z = -1.0;
        else
            gl_Position.z *= closeDepth;
    }
    vColor = GhostColour();
}
