#version 430 core
// Main program, vertex stage. For now it places drawables and icons and passes the vertex colour on;
// skinning, heat maps and the lighting inputs join with the mesh shading.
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

out VertexData {
    vec4 color;
    vec2 texcoord;
    vec4 worldPos;
} vOut;

void main()
{
    mat4 model = modelmat;
    // Icons keep the renderables' display size.
    if (textureStensil || useCurrentSize)
        model = model * mat4(vec4(currentSize, 0.0, 0.0, 0.0), vec4(0.0, currentSize, 0.0, 0.0),
                             vec4(0.0, 0.0, currentSize, 0.0), vec4(0.0, 0.0, 0.0, 1.0));
    vec4 world = model * vec4(position, 1.0);
    gl_Position = mvp * world;
    if (closeDepth > 0.0) {
        if (useOrtho)
            gl_Position.z = -1.0;
        else
            gl_Position.z *= closeDepth;
    }
    vOut.color = color;
    vOut.texcoord = texcoord;
    vOut.worldPos = world;
}
