#version 430 core
// Quad program, fragment stage. Composite pass: weighted blended transparency resolved over the
// opaque picture (pixels without transparent fragments are discarded). Otherwise: the texture copy.
// In weight-paint mode a ring around the mouse shows the brush. Both passes place it by the quad's
// texture coordinates, the fraction of the view the mouse is given in: fragment coordinates are not,
// since the composite draws into the screen-sized off-screen picture and the copy into the view's
// rectangle somewhere in the window.
// Compiled with PICTURE_COPY defined it is the copy alone: a software rasteriser (llvmpipe) runs both
// sides of every branch for every pixel, whatever the uniforms say, so the copy's own program
// leaves out the composite's fetches (the copy reads the picture exactly as here).
in vec4 vColor;
in vec2 vTexcoord;

uniform sampler2D tex;
uniform sampler2D accumTexture;
uniform sampler2D revealageTexture;
uniform bool useTexture = false;
uniform bool compositePass = false;
uniform bool weightPaintingMode = false;
uniform bool showCircle = false;
uniform float aspect = 1.0;
uniform vec2 mousePos = vec2(0.5, 0.5);
uniform float circlerad = 0.037;
uniform float circlewidth = 0.002;

layout(location = 0) out vec4 fragColor;

bool isApproximatelyEqual(float a, float b)
{
    return abs(a - b) <= (abs(a) < abs(b) ? abs(b) : abs(a)) * 1e-5;
}

void main()
{
    vec4 colour = vColor;
#ifdef PICTURE_COPY
    colour = texture(tex, vTexcoord);
    colour.a = 1.0;
#else
    if (compositePass) {
        ivec2 pixel = ivec2(gl_FragCoord.xy);
        float revealage = texelFetch(revealageTexture, pixel, 0).r;
        if (isApproximatelyEqual(revealage, 1.0))
            discard;
        vec4 accum = texelFetch(accumTexture, pixel, 0);
        if (isinf(abs(accum.r)) || isinf(abs(accum.g)) || isinf(abs(accum.b)))
            accum.rgb = vec3(accum.a);
        colour = vec4(accum.rgb / max(accum.a, 1e-5), 1.0 - revealage);
    } else if (useTexture) {
        colour = texture(tex, vTexcoord);
        colour.a = 1.0;
    }
#endif
    if (weightPaintingMode && showCircle) {
        vec2 p = vTexcoord;
        vec2 d = p - mousePos;
        d.x *= aspect;
        float r = length(d);
        if (r >= circlerad && r < circlerad + circlewidth)
            colour = vec4(0.8, 0.6, 0.2, 1.0);
    }
    fragColor = colour;
}
