#version 430 core
// Thick-line program, vertex stage: the geometry stage widens the line in screen space.
in vec4 position;
in vec4 color;

uniform mat4 mvp;
uniform mat4 mv;
uniform mat4 modelmat;
uniform float closeDepth = -1.0;
uniform bool useOrtho = false;

out VertexData {
    vec4 color;
    vec4 pos;
} vOut;

void main()
{
    vec4 p = vec4(position.xyz, 1.0);
    gl_Position = mvp * modelmat * p;
    if (closeDepth > 0.0) {
        if (useOrtho)
            gl_Position.z = -1.0;
        else
            gl_Position.z *= closeDepth;
    }
    vOut.color = color;
    vOut.pos = mv * modelmat * p;
}
