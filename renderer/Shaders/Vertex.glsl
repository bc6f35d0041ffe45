#version 430 core
// Basic program: plain coloured lines and triangles (ground grid, line parts).
in vec4 position;
in vec4 color;

uniform mat4 mvp;
uniform mat4 modelmat;
uniform float closeDepth = -1.0;
uniform bool useOrtho = false;

out vec4 vColor;

void main()
{
    gl_Position = mvp * modelmat * vec4(position.xyz, 1.0);
    // Icons, lines and markers drawn in front of the scene.
    if (closeDepth > 0.0) {
        if (useOrtho)
            gl_Position.z = -1.0;
        else
            gl_Position.z *= closeDepth;
    }
    vColor = color;
}
