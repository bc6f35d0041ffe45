#version 430 core
// Main program, fragment stage: the vertex colour, icon stencils from distance-field textures and
// plain textures. Lights, wireframe styles and the transparency targets join with the mesh shading.
struct Material {
    vec4 ambient;
    vec4 diffuse;
    vec4 specular;
    vec4 emissive;
    vec4 reflectivity;
    vec2 sttiling;
    float shininess;
};

in FragmentData {
    vec4 color;
    vec2 texcoord;
    vec4 worldPos;
    noperspective vec3 distance;
} vIn;

uniform Material material;
uniform sampler2D tex;
uniform bool useTexture = false;
uniform bool textureStensil = false;
uniform float camdistance = 0.0;

layout(location = 0) out vec4 color;

void main()
{
    vec4 colour = vIn.color;
    vec2 uv = vIn.texcoord * material.sttiling;
    if (textureStensil) {
        float d = texture(tex, uv).r;
        if (d >= 0.5)
            discard;
        colour.a = colour.a + 1.0 - d * smoothstep(0.5 - 1.0 / 16.0, 0.5 + 1.0 / 16.0, d);
    }
    if (useTexture) {
        vec4 t = texture(tex, uv);
        if (t.a < 0.05)
            discard;
        colour = colour * t;
        colour.a = t.a;
    }
    color = colour * (1.0 - camdistance);
    gl_FragDepth = gl_FragCoord.z;
}
