#version 430 core
// Main program, geometry stage: passes each triangle on with every corner's distance to the
// opposite edge in pixels, from which the fragment stage draws wireframes.
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

uniform vec2 uViewportSize = vec2(1920.0, 1080.0);

in VertexData {
    vec4 color;
    vec2 texcoord;
    vec4 worldPos;
    vec3 normal;
    mat3 tbn;
} vIn[3];

out FragmentData {
    vec4 color;
    vec2 texcoord;
    vec4 worldPos;
    vec3 normal;
    mat3 tbn;
    noperspective vec3 distance;
} vOut;

void main()
{
    vec2 p[3];
    for (int k = 0; k < 3; ++k)
        p[k] = uViewportSize * gl_in[k].gl_Position.xy / gl_in[k].gl_Position.w;
    vec2 edge0 = p[2] - p[1];
    vec2 edge1 = p[2] - p[0];
    vec2 edge2 = p[1] - p[0];
    float area = abs(edge1.x * edge2.y - edge1.y * edge2.x) * 2.0;
    vec3 heights = vec3(area / length(edge0), area / length(edge1), area / length(edge2)) * 0.5;
    for (int k = 0; k < 3; ++k) {
        vOut.color = vIn[k].color;
        vOut.texcoord = vIn[k].texcoord;
        vOut.worldPos = vIn[k].worldPos;
        vOut.normal = vIn[k].normal;
        vOut.tbn = vIn[k].tbn;
        vOut.distance = vec3(0.0);
        vOut.distance[k] = heights[k];
        gl_Position = gl_in[k].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
