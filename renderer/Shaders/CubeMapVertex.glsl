#version 430 core
// Cube-map program, vertex stage. No pass draws with it; it declares the mesh inputs.
in vec3 position;
in vec3 normal;
in vec3 tangent;
in vec3 bitangent;
in vec4 color;
in vec2 texcoord;
in vec4 blendWeights;
in vec4 bindMatIndices;
in vec4 vertexExtraAtts;

uniform mat4 modelmat;

void main()
{
    gl_Position = modelmat * vec4(position, 1.0);
}
