#include "engine/render/gl/GLShaderSources.h"

namespace sl {

const char* const GLShaderSources::kMeshVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
uniform vec4 uTint;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSkyAmb;
uniform vec3 uGroundAmb;
uniform vec3 uCamPos;
uniform vec2 uFog;
out vec3 vColor;
out float vFog;
void main() {
    vec4 wp = uModel * vec4(aPos, 1.0);
    vec3 n = normalize(uNormalMat * aNormal);
    float sun = max(dot(n, -uSunDir), 0.0);
    vec3 ambient = mix(uGroundAmb, uSkyAmb, 0.5 - 0.5 * n.z);
    vColor = aColor.rgb * uTint.rgb * (ambient + uSunColor * sun);
    vFog = clamp((distance(wp.xyz, uCamPos) - uFog.x) * uFog.y, 0.0, 1.0);
    gl_Position = uViewProj * wp;
}
)";

// Fog blends into the sky gradient behind the fragment, so distant things melt into the backdrop.
const char* const GLShaderSources::kFogFS = R"(
uniform vec3 uSkyTop;
uniform vec3 uSkyBottom;
uniform float uInvHeight;
vec3 Fogged(vec3 c, float fog) {
    vec3 sky = mix(uSkyBottom, uSkyTop, gl_FragCoord.y * uInvHeight);
    return mix(c, sky, fog);
}
)";

const char* const GLShaderSources::kMeshFS = R"(
in vec3 vColor;
in float vFog;
uniform float uAlpha;
out vec4 oColor;
void main() { oColor = vec4(Fogged(vColor, vFog), uAlpha); }
)";

const char* const GLShaderSources::kFullscreenVS = R"(
out vec2 vUV;
uniform float uClipZ;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = p;
    gl_Position = vec4(p * 2.0 - 1.0, uClipZ, 1.0);
}
)";

const char* const GLShaderSources::kSkyFS = R"(
in vec2 vUV;
out vec4 oColor;
void main() { oColor = vec4(mix(uSkyBottom, uSkyTop, gl_FragCoord.y * uInvHeight), 1.0); }
)";

const char* const GLShaderSources::kBlobVS = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aBlob;
uniform mat4 uViewProj;
uniform float uZ;
out vec2 vCorner;
out float vOpacity;
void main() {
    vCorner = aCorner;
    vOpacity = aBlob.w;
    gl_Position = uViewProj * vec4(aBlob.xy + aCorner * aBlob.z, uZ, 1.0);
}
)";

const char* const GLShaderSources::kBlobFS = R"(
in vec2 vCorner;
in float vOpacity;
uniform vec3 uColor;
out vec4 oColor;
void main() {
    float r = length(vCorner);
    oColor = vec4(uColor, vOpacity * (1.0 - smoothstep(0.15, 1.0, r)));
}
)";

const char* const GLShaderSources::kTrailVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aAcrossAlpha;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec2 uFog;
out vec2 vAcrossAlpha;
out float vFog;
void main() {
    vAcrossAlpha = aAcrossAlpha;
    vFog = clamp((distance(aPos, uCamPos) - uFog.x) * uFog.y, 0.0, 1.0);
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Two grooves, one per ski, across the ribbon.
const char* const GLShaderSources::kTrailFS = R"(
in vec2 vAcrossAlpha;
in float vFog;
uniform vec4 uColor;
out vec4 oColor;
void main() {
    float u = abs(vAcrossAlpha.x);
    float groove = 1.0 - smoothstep(0.18, 0.34, abs(u - 0.55));
    oColor = vec4(Fogged(uColor.rgb, vFog), uColor.a * vAcrossAlpha.y * groove);
}
)";

const char* const GLShaderSources::kParticleVS = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aPosSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
    vCorner = aCorner;
    vColor = aColor;
    vec3 p = aPosSize.xyz + (uRight * aCorner.x + uUp * aCorner.y) * aPosSize.w;
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// Each puff is a soft ball of powder lit from the sun's side, so white spray reads on white snow.
const char* const GLShaderSources::kParticleFS = R"(
in vec2 vCorner;
in vec4 vColor;
uniform vec2 uLight; // screen direction toward the sun
out vec4 oColor;
void main() {
    float r2 = dot(vCorner, vCorner);
    if (r2 > 1.0) discard;
    vec3 n = vec3(vCorner, sqrt(1.0 - r2));
    float lit = 0.8 + 0.3 * dot(n, normalize(vec3(uLight, 0.8)));
    float a = vColor.a * (1.0 - smoothstep(0.15, 1.0, sqrt(r2)));
    vec3 c = mix(vec3(0.70, 0.78, 0.92), vColor.rgb, clamp(lit - 0.15, 0.0, 1.0)) * lit;
    oColor = vec4(c, a);
}
)";

// Separable blur whose width follows the blur amount at each pixel. The first pass reads the scene
// and its depth, turns the depth into a distance from the camera and stores the amount in alpha: the
// lens's circle of confusion while the profile's volume is on, and at least the haze of the far
// slope always; the second pass reads that amount back.
const char* const GLShaderSources::kBlurFS = R"(
in vec2 vUV;
uniform sampler2D uColor;
uniform highp sampler2D uDepth; // full precision: distances come from it
uniform vec2 uStep;     // one source texel along the blur direction
uniform vec4 uLens;     // k (0: no lens blur), focus distance, near, far
uniform vec3 uBlur;     // log of the sharp circle, 1 / log(full / sharp), pixels of the widest blur
uniform vec3 uHaze;     // distance the haze starts, 1 / its length, its most
uniform int uFromDepth;
out vec4 oColor;
float Amount(vec2 uv) {
    float z = texture(uDepth, uv).r * 2.0 - 1.0;
    float n = uLens.z, f = uLens.w;
    float d = 2.0 * n * f / (f + n - z * (f - n));
    float haze = uHaze.z * smoothstep(0.0, 1.0, (d - uHaze.x) * uHaze.y);
    float coc = uLens.x * abs(d - uLens.y) / max(d, 1e-4);
    float lens = clamp((log(max(coc, 1e-6)) - uBlur.x) * uBlur.y, 0.0, 1.0);
    return max(lens, haze);
}
void main() {
    float amount = uFromDepth == 1 ? Amount(vUV) : texture(uColor, vUV).a;
    float spacing = amount * uBlur.z * 0.25;
    const float w[5] = float[5](0.2043, 0.1802, 0.1238, 0.0663, 0.0276);
    vec3 sum = texture(uColor, vUV).rgb * w[0];
    for (int i = 1; i < 5; ++i) {
        vec2 o = uStep * spacing * float(i);
        sum += (texture(uColor, vUV + o).rgb + texture(uColor, vUV - o).rgb) * w[i];
    }
    oColor = vec4(sum, amount);
}
)";

// The blurred picture laid over the sharp scene by its amount (blending does the mix).
const char* const GLShaderSources::kCompositeFS = R"(
in vec2 vUV;
uniform sampler2D uBlurred;
out vec4 oColor;
void main() {
    vec4 b = texture(uBlurred, vUV);
    oColor = vec4(b.rgb, smoothstep(0.0, 0.35, b.a));
}
)";

// Edge smoothing for renderers without multisampling, in three unfiltered taps: where the luma steps
// between a pixel and its upper or right neighbour, it takes part of that neighbour, so stair-steps
// soften while flat snow stays as it was.
// The haze variant also lays the far haze over the rows it is drawn in.
const char* const GLShaderSources::kEdgeFS = R"(
in vec2 vUV;
uniform sampler2D uScene;
uniform sampler2D uHaze;
uniform vec2 uOrigin; // the target's pixel that shows the scene's first
out vec4 oColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy - uOrigin);
    ivec2 last = textureSize(uScene, 0) - 1;
    vec3 m = texelFetch(uScene, p, 0).rgb;
    vec3 n = texelFetch(uScene, min(p + ivec2(0, 1), last), 0).rgb;
    vec3 e = texelFetch(uScene, min(p + ivec2(1, 0), last), 0).rgb;
    float lM = Luma(m), dN = abs(Luma(n) - lM), dE = abs(Luma(e) - lM);
    vec3 across = dN >= dE ? n : e;
    float blend = smoothstep(0.03, 0.25, max(dN, dE)) * 0.35;
    vec3 c = mix(m, across, blend);
#ifdef HAZE
    vec4 h = texture(uHaze, (vec2(p) + 0.5) / vec2(last + 1));
    c = mix(c, h.rgb, smoothstep(0.0, 0.35, h.a));
#endif
    oColor = vec4(c, 1.0);
}
)";

// The far slope's haze at a quarter of the render size: each pixel the mean of the 4 x 4 scene pixels
// under it (four filtered taps), with the haze's amount from the distance behind it in alpha. The
// composite lays it over the scene, so the far snow and what stands on it go a little soft.
const char* const GLShaderSources::kHazeFS = R"(
in vec2 vUV;
uniform sampler2D uScene;
uniform highp sampler2D uDepth; // full precision: distances come from it
uniform vec4 uHaze; // distance the haze starts, 1 / its length, its most, near
uniform float uFar;
out vec4 oColor;
void main() {
    float z = texture(uDepth, vUV).r * 2.0 - 1.0;
    float n = uHaze.w, f = uFar;
    float d = 2.0 * n * f / (f + n - z * (f - n));
    vec2 t = 1.0 / vec2(textureSize(uScene, 0));
    vec3 c = texture(uScene, vUV + vec2(t.x, t.y)).rgb + texture(uScene, vUV + vec2(-t.x, t.y)).rgb +
             texture(uScene, vUV + vec2(t.x, -t.y)).rgb + texture(uScene, vUV - t).rgb;
    oColor = vec4(c * 0.25, uHaze.z * smoothstep(0.0, 1.0, (d - uHaze.x) * uHaze.y));
}
)";

const char* const GLShaderSources::kUIVS = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aParams;
layout(location = 4) in vec2 aLocal;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
out vec4 vParams;
out vec2 vLocal;
void main() {
    vUV = aUV;
    vColor = aColor;
    vParams = aParams;
    vLocal = aLocal;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// Boxes are rounded rectangles from their distance function; glyphs are distance fields with a
// soft dark outline under light text, so labels stay readable over the white snow; sprites are
// premultiplied textures tinted by the colour; icons are distance functions in a square of half
// size params.xy. Premultiplied.
const char* const GLShaderSources::kUIFS = R"(
in vec2 vUV;
in vec4 vColor;
in vec4 vParams;
in vec2 vLocal;
uniform sampler2D uFont;
uniform sampler2D uSprite;
out vec4 oColor;
float Box(vec2 p, vec2 hs, float r) {
    vec2 q = abs(p) - hs + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
// Distance outside the edge a-b of a convex shape that contains `inside`.
float Edge(vec2 p, vec2 a, vec2 b, vec2 inside) {
    vec2 n = normalize(vec2(b.y - a.y, a.x - b.x));
    if (dot(inside - a, n) > 0.0) n = -n;
    return dot(p - a, n);
}
// The icon's signed distance in units of its hs size (negative inside).
float Icon(int mode, vec2 p) {
    if (mode == 3) return min(Box(p - vec2(-0.32, 0.0), vec2(0.16, 0.62), 0.05),
                              Box(p - vec2(0.32, 0.0), vec2(0.16, 0.62), 0.05));
    if (mode == 4) {
        vec2 a = vec2(-0.4, -0.66), b = vec2(0.7, 0.0), c = vec2(-0.4, 0.66), g = (a + b + c) / 3.0;
        return max(max(Edge(p, a, b, g), Edge(p, b, c, g)), Edge(p, c, a, g));
    }
    if (mode == 5) {
        float r = length(p);
        float a = atan(p.y, p.x);
        float teeth = 0.64 + 0.14 * clamp(cos(a * 8.0) * 2.5, -1.0, 1.0);
        return max(r - teeth, 0.24 - r);
    }
    if (mode == 6) return length(p) - 0.9;
    if (mode == 7) {
        vec2 q = vec2(p.x + p.y, p.x - p.y) * 0.70710678;
        return min(Box(q, vec2(0.8, 0.14), 0.06), Box(q.yx, vec2(0.8, 0.14), 0.06));
    }
    return 1.0;
}
void main() {
    int mode = int(vParams.w + 0.5);
    if (mode == 0) {
        float d = Box(vLocal, vParams.xy, vParams.z);
        float a = vColor.a * clamp(0.5 - d, 0.0, 1.0);
        float shade = vParams.z > 0.0 ? 1.0 - 0.07 * (vLocal.y / max(vParams.y, 1.0)) : 1.0;
        oColor = vec4(vColor.rgb * shade * a, a);
    } else if (mode == 1) {
        float dist = texture(uFont, vUV).r;
        float w = max(fwidth(dist) * 0.7, 0.004);
        float fill = smoothstep(0.5 - w, 0.5 + w, dist);
        float light = dot(vColor.rgb, vec3(0.3, 0.59, 0.11));
        float outline = light > 0.5 ? smoothstep(0.22 - w, 0.36, dist) * 0.6 : 0.0;
        float a = vColor.a * max(fill, outline);
        vec3 rgb = vColor.rgb * fill * vColor.a;
        vec3 edge = vec3(0.04, 0.07, 0.14) * (1.0 - fill) * outline * vColor.a;
        oColor = vec4(rgb + edge, a);
    } else if (mode == 2) {
        vec4 t = texture(uSprite, vUV);
        oColor = vec4(t.rgb * vColor.rgb, t.a) * vColor.a;
    } else if (mode == 8) {
        // A ring along the rect's rounded edge, vUV.x pixels wide.
        float d = abs(Box(vLocal, vParams.xy - vUV.x * 0.5, vParams.z)) - vUV.x * 0.5;
        float a = vColor.a * clamp(0.5 - d, 0.0, 1.0);
        oColor = vec4(vColor.rgb * a, a);
    } else {
        float hs = max(min(vParams.x, vParams.y), 1.0);
        float d = Icon(mode, vLocal / hs) * hs;
        float a = vColor.a * clamp(0.5 - d, 0.0, 1.0);
        oColor = vec4(vColor.rgb * a, a);
    }
}
)";

std::string GLShaderSources::WithFog(const char* fs) {
    return std::string(kFogFS) + fs;
}

} // namespace sl
