#version 430 core
// Key-editor curves, vertex stage (widened by the thick-line geometry stage). Placeholder until the
// key editor: it places the point with "mvp".
in vec4 position;
in vec4 incolor;

uniform mat4 mvp;
uniform mat4 mv;
uniform mat4 modelmat;

out VertexData {
    vec4 color;
    vec4 pos;
} vOut;

void main()
{
    vec4 p = vec4(position.xyz, 1.0);
    gl_Position = mvp * modelmat * p;
    vOut.color = incolor;
    vOut.pos = mv * modelmat * p;
}
