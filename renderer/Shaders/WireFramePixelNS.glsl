#version 430 core
// Main program, fragment stage: Phong shading with up to five lights, material textures (diffuse,
// normal, specular, alpha), icon stencils from distance-field textures, wireframe styles, the
// weight-paint colour, selection outlines against the selected meshes' depth, and the accumulation
// targets of weighted blended transparency.
struct Material {
    vec4 ambient;
    vec4 diffuse;
    vec4 specular;
    vec4 emissive;
    vec4 reflectivity;
    vec2 sttiling;
    float shininess;
};

// Only type, position, direction, lightColor and intensity take part in shading.
struct Light {
    int type; // 1: directional
    vec3 position;
    vec3 direction;
    vec4 lightColor;
    float intensity;
    int castingShadows;
    int enabled;
};

in FragmentData {
    vec4 color;
    vec2 texcoord;
    vec4 worldPos;
    vec3 normal;
    mat3 tbn;
    noperspective vec3 distance;
} vIn;

uniform Material material;
uniform Light light[20];
uniform int nooflights = 0;
uniform int shadingModel = 0;
uniform vec3 cameye;
uniform vec3 camcenter;
layout(binding = 0) uniform sampler2D tex;
layout(binding = 1) uniform sampler2D normalmap;
layout(binding = 2) uniform sampler2D specularmap;
layout(binding = 3) uniform sampler2D alphamap;
uniform bool useTexture = false;
uniform bool useNormalMap = false;
uniform bool useSpecularMap = false;
uniform bool useAlphaMap = false;
uniform bool textureStensil = false;
uniform bool forOverlay = false;
uniform bool useTransColor = false;
uniform vec4 transColor;
uniform bool weightPaintingMode = false;
uniform bool showExtra = false;
uniform float camdistance = 0.0;
uniform int wireframestyle = 0;
uniform vec2 uViewportSize = vec2(1920.0, 1080.0);
uniform bool transPass = false;
uniform bool edgeDetect = false;
layout(binding = 12) uniform sampler2D meshDepthTex;
uniform vec2 meshDepthTexSize = vec2(1920.0, 1080.0);

// With WITHOUT_OUTLINE defined no draw of the frame outlines a selected mesh (the frame keeps
// `edgeDetect` off), and with WITHOUT_MESH_MAPS none draws a mesh with a normal, specular or alpha map:
// those paths are left out, since a software fragment stage runs a branch whose switch is off as well.
// Without the outline nothing writes the depth, so the depth test can run before the stage; each
// fragment keeps the depth it would have written (its own, single-sampled targets).

layout(location = 0) out vec4 color;
layout(location = 1) out vec4 accum;
layout(location = 2) out float revealage;

void main()
{
    float d = min(vIn.distance.x, min(vIn.distance.y, vIn.distance.z));
    float edgeIntensity = exp2(-d * d);
    vec2 uv = vIn.texcoord * material.sttiling;
    vec4 matdiffuse = (weightPaintingMode || showExtra) ? vIn.color : material.diffuse;

    vec4 colour;
    if (shadingModel == 2) {
        vec4 ambient = vec4(0.0, 0.0, 0.0, 1.0);
        vec4 diffuse = vec4(0.0);
        vec4 specular = vec4(0.0);
        vec3 fragPos = vIn.worldPos.xyz / vIn.worldPos.w;
        vec3 N = normalize(vIn.normal);
        vec4 specularColour = material.specular;
#ifndef WITHOUT_MESH_MAPS
        if (useNormalMap)
            N = normalize(vIn.tbn * normalize(texture(normalmap, uv).rgb * 2.0 - 1.0));
        if (useSpecularMap)
            specularColour += texture(specularmap, uv);
#endif
        for (int i = 0; i < nooflights && i < 20; ++i) {
            ambient += 0.15 * light[i].intensity * matdiffuse;
            vec3 L = light[i].type == 1 ? normalize(light[i].direction) : normalize(light[i].position - fragPos);
            diffuse += light[i].lightColor * max(dot(N, L), 0.0) * matdiffuse;
            vec3 V = normalize(cameye - fragPos);
            vec3 R = reflect(-L, N);
            float s = pow(max(dot(V, R), 0.0), material.shininess);
            specular += light[i].lightColor * s * specularColour;
        }
        colour = ambient + diffuse + specular;
    } else {
        colour = vIn.color;
    }
    vec4 paintColour = colour;

    if (textureStensil) {
        float field = texture(tex, uv).r;
        if (field >= 0.5)
            discard;
        colour.a = colour.a + 1.0 - field * smoothstep(0.5 - 1.0 / 16.0, 0.5 + 1.0 / 16.0, field);
    }
    if (useTexture) {
        vec4 t = texture(tex, uv);
        if (t.a < 0.05)
            discard;
        colour = colour * t;
        if (!forOverlay)
            colour.a = t.a;
        if (useTransColor && length(t - transColor) < 0.5)
            discard;
    }
#ifndef WITHOUT_MESH_MAPS
    if (useAlphaMap) {
        float a = texture(alphamap, uv).a;
        if (a < 0.05)
            discard;
        colour.a *= a;
    }
#endif
    if (weightPaintingMode)
        colour.rgb = paintColour.rgb;
    if (wireframestyle == 1) {
        if (edgeIntensity <= 0.2)
            discard;
    } else if (wireframestyle == 2) {
        colour = mix(colour, vec4(0.9, 0.5, 0.0, 1.0), edgeIntensity);
    }
    colour = colour * (1.0 - camdistance);
#ifndef WITHOUT_OUTLINE
    gl_FragDepth = gl_FragCoord.z;

    if (edgeDetect) {
        vec2 at = gl_FragCoord.xy / uViewportSize;
        float w = 2.0 / meshDepthTexSize.x;
        float h = 2.0 / meshDepthTexSize.y;
        float k[9];
        int n = 0;
        for (int row = -1; row <= 1; ++row)
            for (int col = -1; col <= 1; ++col)
                k[n++] = texture(meshDepthTex, at + vec2(col * w, row * h)).r;
        float horizontal = k[2] + 2.0 * k[5] + k[8] - (k[0] + 2.0 * k[3] + k[6]);
        float vertical = k[0] + 2.0 * k[1] + k[2] - (k[6] + 2.0 * k[7] + k[8]);
        float edge = sqrt(horizontal * horizontal + vertical * vertical) * length(camcenter - cameye);
        if (edge > 0.002) {
            colour = vec4(1.0, 1.0, 1.0, 0.85);
            gl_FragDepth = 0.0; // the outline draws over everything
        }
    }
#endif
    color = colour;
    if (transPass) {
        float a = colour.a;
        float weight = clamp(pow(min(1.0, a * 10.0) + 0.01, 3.0) * 1e8 * pow(1.0 - gl_FragCoord.z * 0.9, 3.0), 0.01,
                             3000.0);
        accum = vec4(colour.rgb * a, a) * weight;
        revealage = a;
    } else {
        accum = vec4(0.0);
        revealage = 0.0;
    }
}
