#version 430 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

uniform mat4 mvp;

void main()
{
    for (int k = 0; k < 3; ++k) {
        gl_Position = mvp * gl_in[k].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
