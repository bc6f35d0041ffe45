#version 430 core
// Gizmo program, vertex stage. Placeholder until the gizmos: places the part and passes its colour on.
in vec3 position;
in vec3 normal;
in vec4 color;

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
