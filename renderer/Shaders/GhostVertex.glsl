#version 430 core
// Ghost program, vertex stage. Placeholder until the ghost renderable: places the vertex and passes
// its colour on; it declares the mesh inputs.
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
uniform bool useOrtho = false;

out vec4 vColor;

void main()
{
    gl_Position = mvp * modelmat * vec4(position, 1.0);
    if (closeDepth > 0.0) {
        if (useOrtho)
            gl_Position.z = -1.0;
        else
            gl_Position.z *= closeDepth;
    }
    vColor = color;
}
