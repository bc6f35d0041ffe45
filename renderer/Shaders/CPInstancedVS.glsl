#version 430 core
// Key-editor keys and timeline ticks, vertex stage. Placeholder until the key editor: it places the
// shape with "mvp" and passes its colour on.
in vec3 position;
in vec3 normal;
in vec4 incolor;
in vec2 texcoord;

uniform mat4 mvp;
uniform mat4 modelmat;

out vec4 vColor;

void main()
{
    gl_Position = mvp * modelmat * vec4(position, 1.0);
    vColor = incolor;
}
