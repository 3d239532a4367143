#include "engine/render/gl/GLRenderer.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/fx/CameraShake.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/fx/TrailRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/RenderScale.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusNavigator.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIRect.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

namespace sl {

namespace {

// Room reserved up front so that frames never grow a buffer in the common case.
constexpr size_t kReservedBlobs = 512;
constexpr size_t kReservedTrailPoints = TrailRenderer::kCapacity * 4;
constexpr size_t kReservedParticles = 4096;
constexpr size_t kReservedUIVertices = 6 * 2048;
constexpr size_t kReservedTransparent = 256;
constexpr size_t kReservedOpaque = 1024;
constexpr float kMaxShadowReach = 2.0f;    // units a blob may be pushed along the sunlight
constexpr float kWideMeshRadius = 12.0f;   // units: grounds and backdrops, drawn after everything on them
constexpr int64_t kSweepEveryFrames = 600; // frees the buffers of meshes nobody holds any more
constexpr float kTrailLift = 0.012f;       // units above the snow, over the shadows
constexpr float kBlobLift = 0.008f;        // units above the snow
constexpr float kCornerRadius = 22;        // reference units
constexpr float kFieldFontSize = 44;       // reference units, for text fields
constexpr float kFrameRingWidth = 8;       // reference units, the "icon_frame" ring
constexpr float kFocusRingWidth = 9;       // reference units
constexpr float kFocusRingGap = 10;        // reference units between a focused rect and its ring
constexpr glm::vec4 kFocusRingColor{1.0f, 0.86f, 0.2f, 1.0f};
constexpr glm::vec4 kFocusHaloColor{0.03f, 0.05f, 0.12f, 0.75f}; // under the ring, for white snow
constexpr int kSpriteSamples = 4;                                // multisampling of model sprites
constexpr int kSceneSamples = 4;                                 // multisampling of the scene on a GPU
constexpr float kSpriteMargin = 0.06f;                           // of the frame left around a model sprite
constexpr float kSpritePitchLimit = 80;                          // degrees; straight down has no up direction
constexpr size_t kReservedUIBatches = 64;
constexpr double kCaretBlinkSeconds = 1.0;
constexpr float kCaretWidth = 4;        // reference units
constexpr float kFieldPadding = 16;     // reference units inside a text field's sides
constexpr float kParticleScale = 1.6f;  // billboard radius per unit of particle size (soft edges)
constexpr float kParticleGrowth = 1.4f; // a puff grows by this fraction over its life
constexpr float kMinHazeSpan = 1.0f;    // units between where the haze starts and where it is most
constexpr int kHazeDownscale = 4;       // the haze is worked out at this fraction of the render size
constexpr int kGlyphsAheadPerFrame = 2; // about half a millisecond each on a software renderer

const char* kMeshVS = R"(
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
const char* kFogFS = R"(
uniform vec3 uSkyTop;
uniform vec3 uSkyBottom;
uniform float uInvHeight;
vec3 Fogged(vec3 c, float fog) {
    vec3 sky = mix(uSkyBottom, uSkyTop, gl_FragCoord.y * uInvHeight);
    return mix(c, sky, fog);
}
)";

const char* kMeshFS = R"(
in vec3 vColor;
in float vFog;
uniform float uAlpha;
out vec4 oColor;
void main() { oColor = vec4(Fogged(vColor, vFog), uAlpha); }
)";

const char* kFullscreenVS = R"(
out vec2 vUV;
uniform float uClipZ;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = p;
    gl_Position = vec4(p * 2.0 - 1.0, uClipZ, 1.0);
}
)";

const char* kSkyFS = R"(
in vec2 vUV;
out vec4 oColor;
void main() { oColor = vec4(mix(uSkyBottom, uSkyTop, gl_FragCoord.y * uInvHeight), 1.0); }
)";

const char* kBlobVS = R"(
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

const char* kBlobFS = R"(
in vec2 vCorner;
in float vOpacity;
uniform vec3 uColor;
out vec4 oColor;
void main() {
    float r = length(vCorner);
    oColor = vec4(uColor, vOpacity * (1.0 - smoothstep(0.15, 1.0, r)));
}
)";

const char* kTrailVS = R"(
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
const char* kTrailFS = R"(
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

const char* kParticleVS = R"(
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
const char* kParticleFS = R"(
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
const char* kBlurFS = R"(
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
const char* kCompositeFS = R"(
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
const char* kEdgeFS = R"(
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
const char* kHazeFS = R"(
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

const char* kUIVS = R"(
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
const char* kUIFS = R"(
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

std::string WithFog(const char* fs) {
    return std::string(kFogFS) + fs;
}

void ExtractFrustum(const glm::mat4& m, glm::vec4 planes[6]) {
    glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
    glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
    glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
    glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    planes[0] = r3 + r0;
    planes[1] = r3 - r0;
    planes[2] = r3 + r1;
    planes[3] = r3 - r1;
    planes[4] = r3 + r2;
    planes[5] = r3 - r2;
    for (int i = 0; i < 6; ++i)
        planes[i] /= glm::length(glm::vec3(planes[i]));
}

bool SphereVisible(const glm::vec4 planes[6], glm::vec3 c, float r) {
    for (int i = 0; i < 6; ++i)
        if (glm::dot(glm::vec3(planes[i]), c) + planes[i].w < -r) return false;
    return true;
}

void SetTexParams(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Makes sure a stream buffer holds `bytes`; grows (rarely) to twice what is needed.
void EnsureCapacity(GLuint vbo, size_t& capacity, size_t bytes) {
    if (bytes <= capacity) return;
    capacity = std::max(bytes, capacity * 2);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity), nullptr, GL_DYNAMIC_DRAW);
}

void Uniform3(const GLShader& s, const char* name, glm::vec3 v) {
    glUniform3f(s.Uniform(name), v.x, v.y, v.z);
}

} // namespace

GLRenderer::GLRenderer() {
    transparent_.reserve(kReservedTransparent);
    opaque_.reserve(kReservedOpaque);
    blobs_.reserve(kReservedBlobs);
    trailVerts_.reserve(kReservedTrailPoints * 10);
    particles_.reserve(kReservedParticles * 2);
    ui_verts_.reserve(kReservedUIVertices);
    uiBatches_.reserve(kReservedUIBatches);
    glyphs_.reserve(4096);
}

GLRenderer::~GLRenderer() {
    for (auto& [id, m] : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    DestroyTargets();
    GLuint vaos[] = {emptyVao_, blobVao_, trailVao_, particleVao_, uiVao_};
    glDeleteVertexArrays(5, vaos);
    GLuint bufs[] = {quadVbo_, blobVbo_, trailVbo_, particleVbo_, uiVbo_};
    glDeleteBuffers(5, bufs);
    if (fontTex_) glDeleteTextures(1, &fontTex_);
    for (auto& [name, st] : sprites_)
        if (st.texture) glDeleteTextures(1, &st.texture);
    GLuint fbos[] = {spriteFbo_, spriteResolveFbo_};
    for (GLuint f : fbos)
        if (f) glDeleteFramebuffers(1, &f);
    GLuint rbs[] = {spriteColorRb_, spriteDepthRb_};
    for (GLuint r : rbs)
        if (r) glDeleteRenderbuffers(1, &r);
}

bool GLRenderer::BuildPrograms(std::string& error) {
    std::string meshFS = WithFog(kMeshFS), skyFS = WithFog(kSkyFS), trailFS = WithFog(kTrailFS);
    std::string edgeHazeFS = std::string("#define HAZE\n") + kEdgeFS;
    return mesh_.Build("mesh", kMeshVS, meshFS.c_str(), error) &&
           sky_.Build("sky", kFullscreenVS, skyFS.c_str(), error) &&
           blob_.Build("shadow", kBlobVS, kBlobFS, error) &&
           trail_.Build("trail", kTrailVS, trailFS.c_str(), error) &&
           particle_.Build("particle", kParticleVS, kParticleFS, error) &&
           blur_.Build("blur", kFullscreenVS, kBlurFS, error) &&
           composite_.Build("composite", kFullscreenVS, kCompositeFS, error) &&
           edge_.Build("edges", kFullscreenVS, kEdgeFS, error) &&
           edgeHaze_.Build("edges and haze", kFullscreenVS, edgeHazeFS.c_str(), error) &&
           haze_.Build("haze", kFullscreenVS, kHazeFS, error) && ui_.Build("interface", kUIVS, kUIFS, error);
}

bool GLRenderer::Init(const std::string& fontPath, std::string& error) {
    if (const GLubyte* r = glGetString(GL_RENDERER)) rendererName_ = reinterpret_cast<const char*>(r);
    if (!BuildPrograms(error)) return false;
    // A software rasteriser pays for every sample; a GPU resolves them for next to nothing.
    SetAntialiasing(IsSoftwareRenderer(rendererName_) ? Antialiasing::EdgeFilter : Antialiasing::Multisample);
    spriteSamples_ = IsSoftwareRenderer(rendererName_) ? 0 : kSpriteSamples;

    glGenVertexArrays(1, &emptyVao_);

    static const float kQuad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenBuffers(1, &quadVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);

    // Instanced billboards: the unit quad per vertex, the instance data per instance.
    auto instanced = [&](GLuint& vao, GLuint& vbo, size_t& capacity, size_t bytes, int vec4s) {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr, GL_DYNAMIC_DRAW);
        capacity = bytes;
        GLsizei stride = GLsizei(sizeof(glm::vec4)) * vec4s;
        for (int i = 0; i < vec4s; ++i) {
            glEnableVertexAttribArray(GLuint(1 + i));
            glVertexAttribPointer(GLuint(1 + i), 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(sizeof(glm::vec4) * size_t(i)));
            glVertexAttribDivisor(GLuint(1 + i), 1);
        }
    };
    instanced(blobVao_, blobVbo_, blobCapacity_, kReservedBlobs * sizeof(glm::vec4), 1);
    instanced(particleVao_, particleVbo_, particleCapacity_, kReservedParticles * 2 * sizeof(glm::vec4), 2);

    glGenVertexArrays(1, &trailVao_);
    glGenBuffers(1, &trailVbo_);
    glBindVertexArray(trailVao_);
    glBindBuffer(GL_ARRAY_BUFFER, trailVbo_);
    trailCapacity_ = kReservedTrailPoints * 10 * sizeof(float);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(trailCapacity_), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));

    glGenVertexArrays(1, &uiVao_);
    glGenBuffers(1, &uiVbo_);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    uiCapacity_ = kReservedUIVertices * sizeof(UIVertex);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiCapacity_), nullptr, GL_DYNAMIC_DRAW);
    auto attr = [](GLuint i, int n, size_t offset) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, n, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(offset));
    };
    attr(0, 2, offsetof(UIVertex, pos));
    attr(1, 2, offsetof(UIVertex, uv));
    attr(2, 4, offsetof(UIVertex, color));
    attr(3, 4, offsetof(UIVertex, params));
    attr(4, 2, offsetof(UIVertex, local));
    glBindVertexArray(0);

    if (!fontPath.empty()) {
        std::string fontError;
        if (!font_.Load(fontPath, fontError)) Log::Warn("%s; the interface draws no text", fontError.c_str());
    }
    glGenTextures(1, &fontTex_);
    glBindTexture(GL_TEXTURE_2D, fontTex_);
    SetTexParams(GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kAtlasSize, FontAtlas::kAtlasSize, 0, GL_RED,
                 GL_UNSIGNED_BYTE, font_.loaded() ? font_.pixels().data() : nullptr);
    int y0, y1;
    font_.TakeDirtyRows(y0, y1); // all of it went up just now
    fontVersion_ = font_.version();

    CreateTargets();
    return true;
}

void GLRenderer::Resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == width_ && height == height_ && sceneFbo_) return;
    width_ = width;
    height_ = height;
    CreateTargets();
}

void GLRenderer::SetRenderScale(float scale) {
    scale = std::clamp(scale, 0.1f, 2.0f);
    if (scale == scale_) return;
    scale_ = scale;
    if (sceneFbo_) CreateTargets();
}

void GLRenderer::SetAntialiasing(Antialiasing mode) {
    if (mode == Antialiasing::Multisample) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        if (most < 2) mode = Antialiasing::EdgeFilter;
    }
    if (mode == antialiasing_) return;
    antialiasing_ = mode;
    if (sceneFbo_) CreateTargets();
}

void GLRenderer::DestroyTargets() {
    if (msaaFbo_) glDeleteFramebuffers(1, &msaaFbo_);
    GLuint rbs[] = {msaaColorRb_, msaaDepthRb_};
    for (GLuint r : rbs)
        if (r) glDeleteRenderbuffers(1, &r);
    msaaFbo_ = msaaColorRb_ = msaaDepthRb_ = 0;
    samples_ = 0;
    if (sceneFbo_) glDeleteFramebuffers(1, &sceneFbo_);
    if (blurFbo_[0]) glDeleteFramebuffers(2, blurFbo_);
    if (hazeFbo_) glDeleteFramebuffers(1, &hazeFbo_);
    GLuint tex[] = {colorTex_, depthTex_, blurTex_[0], blurTex_[1], hazeTex_};
    for (GLuint t : tex)
        if (t) glDeleteTextures(1, &t);
    sceneFbo_ = colorTex_ = depthTex_ = hazeFbo_ = hazeTex_ = 0;
    blurFbo_[0] = blurFbo_[1] = blurTex_[0] = blurTex_[1] = 0;
}

void GLRenderer::CreateTargets() {
    DestroyTargets();
    // The scene covers the play area only; a landscape window's sides are sky.
    playViewport_ = UICanvas::Viewport(width_, height_);
    rw_ = std::max(1, int(std::lround(float(playViewport_.z) * scale_)));
    rh_ = std::max(1, int(std::lround(float(playViewport_.w) * scale_)));
    glGenTextures(1, &colorTex_);
    glBindTexture(GL_TEXTURE_2D, colorTex_);
    SetTexParams(GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rw_, rh_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenTextures(1, &depthTex_);
    glBindTexture(GL_TEXTURE_2D, depthTex_);
    SetTexParams(GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, rw_, rh_, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glGenFramebuffers(1, &sceneFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex_, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex_, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Warn("the scene target is incomplete (%dx%d)", rw_, rh_);

    // The blur runs at half the render size: wide blurs cost little there and look the same.
    bw_ = std::max(1, rw_ / 2);
    bh_ = std::max(1, rh_ / 2);
    glGenTextures(2, blurTex_);
    glGenFramebuffers(2, blurFbo_);
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, blurTex_[i]);
        SetTexParams(GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bw_, bh_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, blurFbo_[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, blurTex_[i], 0);
    }
    hw_ = std::max(1, rw_ / kHazeDownscale);
    hh_ = std::max(1, rh_ / kHazeDownscale);
    glGenTextures(1, &hazeTex_);
    glBindTexture(GL_TEXTURE_2D, hazeTex_);
    SetTexParams(GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, hw_, hh_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &hazeFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, hazeFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, hazeTex_, 0);
    if (antialiasing_ == Antialiasing::Multisample) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        samples_ = std::min(kSceneSamples, int(most));
        glGenRenderbuffers(1, &msaaColorRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, msaaColorRb_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, rw_, rh_);
        glGenRenderbuffers(1, &msaaDepthRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, msaaDepthRb_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH_COMPONENT24, rw_, rh_);
        glGenFramebuffers(1, &msaaFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColorRb_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepthRb_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log::Warn("no multisampled scene target (%d samples); edges are filtered instead", samples_);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            antialiasing_ = Antialiasing::EdgeFilter;
            CreateTargets();
            return;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

GLRenderer::GpuMesh* GLRenderer::Upload(const std::shared_ptr<const Mesh>& mesh) {
    auto it = meshes_.find(mesh->id);
    if (it != meshes_.end() && it->second.version == mesh->version) return &it->second;
    if (mesh->vertices.empty() || mesh->indices.empty()) return nullptr;
    GpuMesh& g = meshes_[mesh->id];
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, color)));
    } else {
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    }
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh->vertices.size() * sizeof(Vertex)), mesh->vertices.data(),
                 GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->indices.size() * sizeof(uint32_t)),
                 mesh->indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    g.count = GLsizei(mesh->indices.size());
    g.version = mesh->version;
    g.source = mesh;
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (const Vertex& v : mesh->vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    g.center = (lo + hi) * 0.5f;
    g.radius = 0;
    for (const Vertex& v : mesh->vertices)
        g.radius = std::max(g.radius, glm::distance(v.position, g.center));
    return &g;
}

void GLRenderer::SweepMeshes() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.source.expired()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

void GLRenderer::Render(Engine& e) {
    stats_ = Stats{};
    if (++framesSinceSweep_ >= kSweepEveryFrames) {
        framesSinceSweep_ = 0;
        SweepMeshes();
    }
    const Camera* cam = Camera::main();
    depthRequested_ = cam && cam->depthTextureMode == Camera::DepthTextureMode::Depth;

    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_ ? msaaFbo_ : sceneFbo_);
    glViewport(0, 0, rw_, rh_);
    glDepthMask(GL_TRUE);
    glClearColor(settings.skyBottom.r, settings.skyBottom.g, settings.skyBottom.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (cam) {
        DrawScene(e, *cam);
    } else {
        glDisable(GL_DEPTH_TEST);
        DrawSky(rh_);
    }
    if (msaaFbo_) {
        // Resolved into the scene target, whose colour and depth the later passes read.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneFbo_);
        glBlitFramebuffer(0, 0, rw_, rh_, 0, 0, rw_, rh_, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                          GL_NEAREST);
    }

    // The lens blur, while the volume is on, takes in the far haze; otherwise the haze comes alone.
    const PostProfile* profile = cam && postProfile ? postProfile() : nullptr;
    const bool lens = profile && profile->volumeEnabled;
    if (lens) DepthOfField(*profile);
    Present(cam != nullptr, cam && !lens && settings.hazeAmount > 0);
    // The glyphs the first picture did not need follow a few a frame, so none holds up a later one.
    if (framesRendered_ > 0)
        for (int i = 0; i < kGlyphsAheadPerFrame && font_.BakeAhead(); ++i) {
        }
    DrawInterface(e);
    glBindVertexArray(0);
    ++framesRendered_;
    if (spriteDelayFrames > 0) --spriteDelayFrames;
}

void GLRenderer::DrawScene(Engine& e, const Camera& cam) {
    const Transform& t = cam.transform();
    glm::quat q = t.rotation();
    glm::vec3 forward = q * glm::vec3(0, 0, 1), up = q * glm::vec3(0, 1, 0), right = q * glm::vec3(1, 0, 0);
    glm::vec3 shake = e.shake().Offset(e.time.time);
    camPos_ = t.position() + right * shake.x + up * shake.y;
    camRight_ = right;
    camUp_ = up;
    camForward_ = forward;
    near_ = std::max(cam.nearClip, 0.01f);
    far_ = std::max(cam.farClip, near_ + 1);
    view_ = glm::lookAtLH(camPos_, camPos_ + forward, up);
    proj_ = glm::perspectiveLH_NO(glm::radians(std::clamp(cam.fieldOfView, 1.0f, 179.0f)),
                                  float(rw_) / float(rh_), near_, far_);
    viewProj_ = proj_ * view_;
    ExtractFrustum(viewProj_, frustum_);
    FrameHaze();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW); // left-handed: front faces wind clockwise on screen
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    mesh_.Use();
    glUniformMatrix4fv(mesh_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj_));
    Uniform3(mesh_, "uSunDir", glm::normalize(settings.sunDirection));
    Uniform3(mesh_, "uSunColor", settings.sunColor);
    Uniform3(mesh_, "uSkyAmb", settings.skyAmbient);
    Uniform3(mesh_, "uGroundAmb", settings.groundAmbient);
    Uniform3(mesh_, "uCamPos", camPos_);
    glUniform2f(mesh_.Uniform("uFog"), settings.fogStart,
                1.0f / std::max(1.0f, settings.fogEnd - settings.fogStart));
    Uniform3(mesh_, "uSkyTop", settings.skyTop);
    Uniform3(mesh_, "uSkyBottom", settings.skyBottom);
    glUniform1f(mesh_.Uniform("uInvHeight"), 1.0f / float(rh_));
    glUniform1f(mesh_.Uniform("uAlpha"), 1.0f);
    GLint uModel = mesh_.Uniform("uModel"), uNormal = mesh_.Uniform("uNormalMat"),
          uTint = mesh_.Uniform("uTint");

    transparent_.clear();
    opaque_.clear();
    blobs_.clear();
    float maxCaster = settings.shadowMaxCasterRadius;
    glm::vec2 sunSlant = glm::vec2(settings.sunDirection) / std::max(0.2f, settings.sunDirection.z);
    for (MeshRenderer* r : RenderRegistry::meshes()) {
        if (!r->mesh || !r->isActiveAndEnabled()) continue;
        GpuMesh* g = Upload(r->mesh);
        if (!g) continue;
        const glm::mat4& model = r->transform().localToWorld();
        glm::vec3 scale = r->transform().lossyScale();
        float maxScale = std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
        glm::vec3 center = glm::vec3(model * glm::vec4(g->center, 1));
        float radius = g->radius * maxScale;
        bool visible = SphereVisible(frustum_, center, radius);

        if (r->castShadow && radius < maxCaster) {
            glm::vec3 p = r->transform().position();
            float height = settings.groundZ - p.z; // above the snow is -Z
            float fade = 1.0f - std::clamp(height / settings.shadowFadeHeight, 0.0f, 1.0f);
            float br = r->shadowRadius * std::max(std::abs(scale.x), std::abs(scale.y));
            // A taller caster throws its shadow farther along the sunlight.
            float tall = std::min(radius, kMaxShadowReach);
            glm::vec2 at = glm::vec2(p) + sunSlant * (0.35f * tall + 0.5f * std::max(height, 0.0f));
            if (fade > 0 && br > 0 && SphereVisible(frustum_, glm::vec3(at, settings.groundZ), br))
                blobs_.push_back({at.x, at.y, br, settings.shadowStrength * fade * r->tint.a});
        }
        if (!visible) {
            ++stats_.meshesCulled;
            continue;
        }
        float distance = glm::distance(center, camPos_);
        if (r->tint.a < 0.999f) {
            if (r->tint.a > 0.002f) transparent_.push_back({g, model, r->tint, distance});
            continue;
        }
        opaque_.push_back({g, model, r->tint, radius, distance});
    }
    // Small things first, near before far, and the wide ground last: what they hide of the ground
    // then fails the depth test before it is shaded, which is most of a software rasteriser's work.
    std::sort(opaque_.begin(), opaque_.end(), [](const Opaque& a, const Opaque& b) {
        bool wideA = a.radius > kWideMeshRadius, wideB = b.radius > kWideMeshRadius;
        if (wideA != wideB) return wideB;
        if (wideA) return a.radius < b.radius;
        return a.distance < b.distance;
    });
    for (const Opaque& o : opaque_) {
        glm::mat3 normalMat = glm::inverseTranspose(glm::mat3(o.model));
        glUniformMatrix4fv(uModel, 1, GL_FALSE, glm::value_ptr(o.model));
        glUniformMatrix3fv(uNormal, 1, GL_FALSE, glm::value_ptr(normalMat));
        glUniform4f(uTint, o.tint.r, o.tint.g, o.tint.b, 1);
        glBindVertexArray(o.mesh->vao);
        glDrawElements(GL_TRIANGLES, o.mesh->count, GL_UNSIGNED_INT, nullptr);
        ++stats_.drawCalls;
        ++stats_.meshesDrawn;
        stats_.triangles += o.mesh->count / 3;
    }

    // The sky only where nothing was drawn: it sits at the far plane.
    DrawSky(rh_);

    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    DrawBlobs();
    DrawTrails();
    DrawParticles();

    if (!transparent_.empty()) {
        std::sort(transparent_.begin(), transparent_.end(),
                  [](const Transparent& a, const Transparent& b) { return a.depth > b.depth; });
        glEnable(GL_CULL_FACE);
        mesh_.Use();
        for (const Transparent& tr : transparent_) {
            glm::mat3 normalMat = glm::inverseTranspose(glm::mat3(tr.model));
            glUniformMatrix4fv(uModel, 1, GL_FALSE, glm::value_ptr(tr.model));
            glUniformMatrix3fv(uNormal, 1, GL_FALSE, glm::value_ptr(normalMat));
            glUniform4f(uTint, tr.tint.r, tr.tint.g, tr.tint.b, 1);
            glUniform1f(mesh_.Uniform("uAlpha"), tr.tint.a);
            glBindVertexArray(tr.mesh->vao);
            glDrawElements(GL_TRIANGLES, tr.mesh->count, GL_UNSIGNED_INT, nullptr);
            ++stats_.drawCalls;
        }
        glUniform1f(mesh_.Uniform("uAlpha"), 1.0f);
        glDisable(GL_CULL_FACE);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

void GLRenderer::DrawSky(int targetHeight) {
    sky_.Use();
    Uniform3(sky_, "uSkyTop", settings.skyTop);
    Uniform3(sky_, "uSkyBottom", settings.skyBottom);
    glUniform1f(sky_.Uniform("uInvHeight"), 1.0f / float(std::max(targetHeight, 1)));
    glUniform1f(sky_.Uniform("uClipZ"), 1.0f);
    bool culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    glDepthMask(GL_TRUE);
    if (culling) glEnable(GL_CULL_FACE);
}

void GLRenderer::DrawBlobs() {
    if (blobs_.empty()) return;
    EnsureCapacity(blobVbo_, blobCapacity_, blobs_.size() * sizeof(glm::vec4));
    glBindBuffer(GL_ARRAY_BUFFER, blobVbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(blobs_.size() * sizeof(glm::vec4)), blobs_.data());
    blob_.Use();
    glUniformMatrix4fv(blob_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj_));
    glUniform1f(blob_.Uniform("uZ"), settings.groundZ - kBlobLift);
    Uniform3(blob_, "uColor", settings.shadowColor);
    glBindVertexArray(blobVao_);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(blobs_.size()));
    ++stats_.drawCalls;
}

void GLRenderer::DrawTrails() {
    const auto& trails = RenderRegistry::trails();
    if (trails.empty()) return;
    trail_.Use();
    glUniformMatrix4fv(trail_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj_));
    Uniform3(trail_, "uCamPos", camPos_);
    glUniform2f(trail_.Uniform("uFog"), settings.fogStart,
                1.0f / std::max(1.0f, settings.fogEnd - settings.fogStart));
    Uniform3(trail_, "uSkyTop", settings.skyTop);
    Uniform3(trail_, "uSkyBottom", settings.skyBottom);
    glUniform1f(trail_.Uniform("uInvHeight"), 1.0f / float(rh_));
    GLint uColor = trail_.Uniform("uColor");
    glBindVertexArray(trailVao_);
    for (TrailRenderer* tr : trails) {
        if (!tr->isActiveAndEnabled() || tr->count() < 2) continue;
        size_t n = tr->count();
        trailVerts_.clear();
        for (size_t i = 0; i < n; ++i) {
            const TrailRenderer::Point& p = tr->point(i);
            glm::vec2 a = glm::vec2(tr->point(i > 0 ? i - 1 : i).position);
            glm::vec2 b = glm::vec2(tr->point(i + 1 < n ? i + 1 : i).position);
            glm::vec2 dir = b - a;
            float len = glm::length(dir);
            dir = len > 1e-5f ? dir / len : glm::vec2(0, 1);
            glm::vec2 side = glm::vec2(-dir.y, dir.x) * (tr->width * 0.5f);
            // Fades with age, and to nothing at the oldest end so the ribbon never ends in a cut.
            float alpha = std::clamp(1.0f - p.age / std::max(tr->lifetime, 0.01f), 0.0f, 1.0f);
            if (i == 0) alpha = 0;
            glm::vec2 c(p.position);
            for (float s : {-1.0f, 1.0f}) {
                glm::vec2 v = c + side * s;
                trailVerts_.insert(trailVerts_.end(), {v.x, v.y, p.position.z - kTrailLift, s, alpha});
            }
        }
        size_t bytes = trailVerts_.size() * sizeof(float);
        EnsureCapacity(trailVbo_, trailCapacity_, bytes);
        glBindBuffer(GL_ARRAY_BUFFER, trailVbo_);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), trailVerts_.data());
        glUniform4f(uColor, tr->color.r, tr->color.g, tr->color.b, tr->color.a);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(n * 2));
        ++stats_.drawCalls;
    }
}

void GLRenderer::DrawParticles() {
    particles_.clear();
    for (ParticleSystem* ps : RenderRegistry::particles()) {
        if (!ps->isActiveAndEnabled() || ps->aliveCount() == 0) continue;
        const auto& pool = ps->particles();
        for (size_t i = 0; i < ps->aliveCount() && i < pool.size(); ++i) {
            const ParticleSystem::Particle& p = pool[i];
            float t = p.life > 0 ? std::clamp(p.age / p.life, 0.0f, 1.0f) : 1.0f;
            float size = p.size * kParticleScale * (1.0f + kParticleGrowth * t);
            if (!SphereVisible(frustum_, p.position, size)) continue;
            particles_.push_back(glm::vec4(p.position, size));
            particles_.push_back(glm::vec4(glm::vec3(ps->color), ps->color.a * (1.0f - t)));
        }
    }
    if (particles_.empty()) return;
    size_t count = particles_.size() / 2;
    stats_.particles = int(count);
    EnsureCapacity(particleVbo_, particleCapacity_, particles_.size() * sizeof(glm::vec4));
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(particles_.size() * sizeof(glm::vec4)), particles_.data());
    particle_.Use();
    glUniformMatrix4fv(particle_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj_));
    Uniform3(particle_, "uRight", camRight_);
    Uniform3(particle_, "uUp", camUp_);
    // Toward the sun, in the camera's screen axes.
    glm::vec3 toSun = -glm::normalize(settings.sunDirection);
    glm::vec2 light(glm::dot(toSun, camRight_), glm::dot(toSun, camUp_));
    light = glm::length(light) > 1e-4f ? glm::normalize(light) : glm::vec2(-0.7f, 0.7f);
    glUniform2f(particle_.Uniform("uLight"), light.x, light.y);
    glBindVertexArray(particleVao_);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(count));
    ++stats_.drawCalls;
}

void GLRenderer::Present(bool scene, bool haze) {
    const glm::ivec4 v = playViewport_;
    // The edge filter runs at the native size only, where it replaces the copy: before an upscale it
    // would be a pass of its own, which a software rasteriser cannot afford. It stays on under the
    // lens blur, so the blur comes in from the run's own picture.
    bool smooth = scene && antialiasing_ == Antialiasing::EdgeFilter && rw_ == v.z && rh_ == v.w;
    // Whole-number upscales (the software default of 0.5) repeat pixels, which costs a software
    // rasteriser half of what filtering does; other scales filter.
    float inv = float(v.z) / float(rw_);
    bool whole = std::abs(inv - std::round(inv)) < 0.01f && std::abs(float(v.w) / float(rh_) - inv) < 0.01f;
    // The edge filter lays the haze over the scene as it copies; a plain copy needs it laid on first.
    const int hazeRow = haze ? DrawHaze(!smooth) : rh_;
    if (v.z < width_ || v.w < height_) {
        // The sides of a landscape window: the same gradient, so the scene's sky runs on into them.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width_, height_);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        DrawSky(height_);
    }
    if (smooth) {
        SmoothEdges(0, v, hazeRow);
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, rw_, rh_, v.x, v.y, v.x + v.z, v.y + v.w, GL_COLOR_BUFFER_BIT,
                      whole ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

int GLRenderer::DrawHaze(bool composite) {
    // Only the rows the haze can reach: the quarter-size pass and the composite cost little there.
    const int bottom = hazeRow_;
    if (bottom >= rh_) return rh_;
    const int quarterBottom = std::max(0, bottom / kHazeDownscale - 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glBindVertexArray(emptyVao_);
    glBindFramebuffer(GL_FRAMEBUFFER, hazeFbo_);
    glViewport(0, 0, hw_, hh_);
    glScissor(0, quarterBottom, hw_, hh_ - quarterBottom);
    haze_.Use();
    glUniform1f(haze_.Uniform("uClipZ"), 0.0f);
    glUniform1i(haze_.Uniform("uScene"), 0);
    glUniform1i(haze_.Uniform("uDepth"), 1);
    glUniform4f(haze_.Uniform("uHaze"), hazeNear_, 1.0f / (hazeFar_ - hazeNear_), settings.hazeAmount, near_);
    glUniform1f(haze_.Uniform("uFar"), far_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, depthTex_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colorTex_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    if (!composite) {
        glDisable(GL_SCISSOR_TEST);
        return bottom;
    }

    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glViewport(0, 0, rw_, rh_);
    glScissor(0, bottom, rw_, rh_ - bottom);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    composite_.Use();
    glUniform1f(composite_.Uniform("uClipZ"), 0.0f);
    glUniform1i(composite_.Uniform("uBlurred"), 0);
    glBindTexture(GL_TEXTURE_2D, hazeTex_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    ++stats_.drawCalls;
    return rh_;
}

float GLRenderer::SnowDepth(float ndcY) const {
    // The snow is a plane toward +Z and the camera never rolls, so a row of the picture sees it at
    // one distance; a row that meets it beyond the far plane, or never, sees sky.
    glm::mat4 invViewProj = glm::inverse(viewProj_);
    glm::vec4 a = invViewProj * glm::vec4(0, ndcY, -1, 1), b = invViewProj * glm::vec4(0, ndcY, 1, 1);
    glm::vec3 from = glm::vec3(a) / a.w, dir = glm::vec3(b) / b.w - from;
    float t = dir.z > 1e-6f ? (settings.groundZ - from.z) / dir.z : 1.0f;
    return glm::dot(from + dir * std::clamp(t, 0.0f, 1.0f) - camPos_, camForward_);
}

void GLRenderer::FrameHaze() {
    // The snow seen at the haze's row and beyond softens, most at the top edge; whatever stands on
    // nearer snow is nearer still, so no row below the haze's has anything to soften.
    const float from = std::clamp(settings.hazeFromHeight, 0.0f, 1.0f);
    hazeNear_ = SnowDepth(2.0f * from - 1.0f);
    hazeFar_ = std::max(SnowDepth(1.0f), hazeNear_ + kMinHazeSpan);
    hazeRow_ = std::clamp(int(std::floor(from * float(rh_))) - 1, 0, rh_);
}

void GLRenderer::DepthOfField(const PostProfile& lens) {
    // Circle of confusion of a thin lens, as a fraction of the film (and so of the screen) height,
    // with the profile's distances in lens metres.
    float f = std::max(lens.focalLength, 1.0f) / 1000.0f; // metres
    float s = std::max(lens.focusDistance, 0.0f);
    float n = std::max(lens.aperture, 0.1f);
    float k = f * f / (n * std::max(s - f, 1e-4f) * settings.filmHeight);
    float focus = s * settings.unitsPerFocusMetre;
    const float widest = settings.maxBlurFraction * float(bh_); // half-size pixels

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(emptyVao_);
    blur_.Use();
    glUniform1i(blur_.Uniform("uColor"), 0);
    glUniform1i(blur_.Uniform("uDepth"), 1);
    glUniform4f(blur_.Uniform("uLens"), k, focus, near_, far_);
    glUniform1f(blur_.Uniform("uClipZ"), 0.0f);
    glUniform3f(blur_.Uniform("uBlur"), std::log(settings.sharpCircle),
                1.0f / std::log(settings.fullBlurCircle / settings.sharpCircle), widest);
    glUniform3f(blur_.Uniform("uHaze"), hazeNear_, 1.0f / (hazeFar_ - hazeNear_), settings.hazeAmount);
    glViewport(0, 0, bw_, bh_);
    // Horizontal from the scene (with depth), then vertical from the first pass.
    glBindFramebuffer(GL_FRAMEBUFFER, blurFbo_[0]);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, depthTex_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colorTex_);
    glUniform1i(blur_.Uniform("uFromDepth"), 1);
    glUniform2f(blur_.Uniform("uStep"), 1.0f / float(bw_), 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, blurFbo_[1]);
    glBindTexture(GL_TEXTURE_2D, blurTex_[0]);
    glUniform1i(blur_.Uniform("uFromDepth"), 0);
    glUniform2f(blur_.Uniform("uStep"), 0, 1.0f / float(bh_));
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // Laid over the sharp scene at the render size; the upscale follows as usual.
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glViewport(0, 0, rw_, rh_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    composite_.Use();
    glUniform1f(composite_.Uniform("uClipZ"), 0.0f);
    glUniform1i(composite_.Uniform("uBlurred"), 0);
    glBindTexture(GL_TEXTURE_2D, blurTex_[1]);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_BLEND);
    stats_.drawCalls += 3;
}

void GLRenderer::SmoothEdges(GLuint target, glm::ivec4 viewport, int hazeRow) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(emptyVao_);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(viewport.x, viewport.y, viewport.z, viewport.w);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, hazeTex_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colorTex_);
    // The rows below the haze and those in it, each with its own program: no pixel pays for both.
    glEnable(GL_SCISSOR_TEST);
    for (GLShader* program : {&edge_, &edgeHaze_}) {
        const bool hazy = program == &edgeHaze_;
        const int y0 = hazy ? hazeRow : 0, y1 = hazy ? viewport.w : hazeRow;
        if (y1 <= y0) continue;
        glScissor(viewport.x, viewport.y + y0, viewport.z, y1 - y0);
        program->Use();
        glUniform1f(program->Uniform("uClipZ"), 0.0f);
        glUniform2f(program->Uniform("uOrigin"), float(viewport.x), float(viewport.y));
        glUniform1i(program->Uniform("uScene"), 0);
        glUniform1i(program->Uniform("uHaze"), 1);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats_.drawCalls;
    }
    glDisable(GL_SCISSOR_TEST);
}

void GLRenderer::PushBox(glm::vec4 r, glm::vec4 color, float radius) {
    glm::vec2 c((r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f);
    glm::vec2 h((r.z - r.x) * 0.5f, (r.w - r.y) * 0.5f);
    if (h.x <= 0 || h.y <= 0) return;
    radius = std::min({radius, h.x, h.y});
    glm::vec4 params(h, radius, 0);
    // One pixel of margin so the edge's smoothing is not clipped.
    glm::vec2 e = h + 1.0f;
    glm::vec2 corners[4] = {{-e.x, -e.y}, {e.x, -e.y}, {e.x, e.y}, {-e.x, e.y}};
    static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int i : kOrder)
        ui_verts_.push_back({c + corners[i], glm::vec2(0), color, params, corners[i]});
}

void GLRenderer::PushText(std::string_view text, float pixelSize, glm::vec4 rect, glm::vec4 color, int align,
                          bool top) {
    if (!font_.loaded()) return;
    glyphs_.clear();
    layout_.Layout(font_, text, pixelSize, rect, Text::Align(align), glyphs_, top);
    PushGlyphs(color);
}

void GLRenderer::PushGlyphs(glm::vec4 color) {
    glm::vec4 params(0, 0, 0, 1);
    for (const GlyphQuad& g : glyphs_) {
        glm::vec2 p[4] = {g.p0, {g.p1.x, g.p0.y}, g.p1, {g.p0.x, g.p1.y}};
        glm::vec2 uv[4] = {g.uv0, {g.uv1.x, g.uv0.y}, g.uv1, {g.uv0.x, g.uv1.y}};
        static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
        for (int i : kOrder)
            ui_verts_.push_back({p[i], uv[i], color, params, glm::vec2(0)});
    }
}

void GLRenderer::PushIcon(glm::vec4 r, glm::vec4 color, BuiltInIcon icon, float radius, float thickness) {
    glm::vec2 c((r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f);
    glm::vec2 h((r.z - r.x) * 0.5f, (r.w - r.y) * 0.5f);
    if (h.x <= 0 || h.y <= 0) return;
    float mode = 0;
    switch (icon) {
    case BuiltInIcon::Pause:
        mode = 3;
        break;
    case BuiltInIcon::Play:
        mode = 4;
        break;
    case BuiltInIcon::Gear:
        mode = 5;
        break;
    case BuiltInIcon::Circle:
        mode = 6;
        break;
    case BuiltInIcon::Close:
        mode = 7;
        break;
    case BuiltInIcon::Frame:
        mode = 8;
        break;
    case BuiltInIcon::None:
        return;
    }
    // The frame follows the whole rect; the other icons keep their shape in a centred square.
    if (icon != BuiltInIcon::Frame) h = glm::vec2(std::min(h.x, h.y));
    radius = std::min({radius, h.x, h.y});
    glm::vec4 params(h, radius, mode);
    glm::vec2 e = h + 1.0f;
    glm::vec2 corners[4] = {{-e.x, -e.y}, {e.x, -e.y}, {e.x, e.y}, {-e.x, e.y}};
    static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int i : kOrder)
        ui_verts_.push_back({c + corners[i], glm::vec2(thickness, 0), color, params, corners[i]});
}

void GLRenderer::PushSprite(glm::vec4 r, glm::vec4 color, GLuint texture) {
    // Square textures fitted into the rect, keeping their aspect.
    glm::vec2 c((r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f);
    float h = std::min(r.z - r.x, r.w - r.y) * 0.5f;
    if (h <= 0) return;
    UIBatch& batch = uiBatches_.back();
    if (batch.sprite != texture) {
        if (batch.sprite == 0) {
            batch.sprite = texture;
        } else {
            uiBatches_.push_back({texture, ui_verts_.size()});
        }
    }
    glm::vec4 params(h, h, 0, 2);
    glm::vec2 corners[4] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    // The texture's first row is the bottom of the picture.
    glm::vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int i : kOrder)
        ui_verts_.push_back({c + corners[i], uv[i], color, params, corners[i]});
}

bool GLRenderer::SpriteRendered(const std::string& name) const {
    auto it = sprites_.find(name);
    return it != sprites_.end() && it->second.texture != 0;
}

GLuint GLRenderer::ModelSpriteTexture(const std::string& name) {
    const ModelSprite* m = SpriteSet::FindModel(name);
    if (!m || !m->mesh) return 0;
    SpriteTexture& st = sprites_[name];
    bool stale = st.texture == 0 || st.meshId != m->mesh->id || st.meshVersion != m->mesh->version ||
                 st.yaw != m->yawDegrees || st.pitch != m->pitchDegrees || st.background != m->background;
    if (stale && !RenderModelSprite(*m, st)) return 0;
    return st.texture;
}

bool GLRenderer::RenderModelSprite(const ModelSprite& m, SpriteTexture& st) {
    GpuMesh* g = Upload(m.mesh);
    if (!g) return false;
    constexpr int n = kSpriteTexturePixels;
    // A software rasteriser draws the portrait straight into its texture: the mipmaps smooth its
    // edges down to the size shown, and it is spared the samples and the resolve (whose first use
    // alone holds up a frame by tens of milliseconds).
    const bool multisampled = spriteSamples_ > 0;
    if (!spriteFbo_) {
        glGenRenderbuffers(1, &spriteDepthRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, spriteDepthRb_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, spriteSamples_, GL_DEPTH_COMPONENT24, n, n);
        glGenFramebuffers(1, &spriteFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, spriteFbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, spriteDepthRb_);
        if (multisampled) {
            glGenRenderbuffers(1, &spriteColorRb_);
            glBindRenderbuffer(GL_RENDERBUFFER, spriteColorRb_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, spriteSamples_, GL_RGBA8, n, n);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, spriteColorRb_);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                Log::Warn("the model sprite target is incomplete");
            glGenFramebuffers(1, &spriteResolveFbo_);
        }
    }
    if (!st.texture) {
        glGenTextures(1, &st.texture);
        glBindTexture(GL_TEXTURE_2D, st.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    st.meshId = m.mesh->id;
    st.meshVersion = m.mesh->version;
    st.yaw = m.yawDegrees;
    st.pitch = m.pitchDegrees;
    st.background = m.background;

    // The model turned about its up axis (-Z) and looked at from its front (downhill, -Y), above.
    glm::mat4 model = glm::rotate(glm::mat4(1), glm::radians(m.yawDegrees), glm::vec3(0, 0, -1)) *
                      glm::translate(glm::mat4(1), -g->center);
    float pitch = glm::radians(std::clamp(m.pitchDegrees, -kSpritePitchLimit, kSpritePitchLimit));
    glm::vec3 eye = glm::vec3(0, -std::cos(pitch), -std::sin(pitch)) * (g->radius * 4 + 1);
    glm::mat4 view = glm::lookAtLH(eye, glm::vec3(0), glm::vec3(0, 0, -1));
    glm::mat4 toView = view * model;
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (const Vertex& v : m.mesh->vertices) {
        glm::vec3 p = glm::vec3(toView * glm::vec4(v.position, 1));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    glm::vec2 mid = (glm::vec2(lo) + glm::vec2(hi)) * 0.5f;
    float half = std::max(hi.x - lo.x, hi.y - lo.y) * 0.5f * (1 + 2 * kSpriteMargin);
    half = std::max(half, 1e-3f);
    glm::mat4 proj =
        glm::orthoLH_NO(mid.x - half, mid.x + half, mid.y - half, mid.y + half, lo.z - 1, hi.z + 1);

    glBindFramebuffer(GL_FRAMEBUFFER, spriteFbo_);
    if (!multisampled) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, st.texture, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            Log::Warn("the model sprite target is incomplete");
    }
    glViewport(0, 0, n, n);
    glDepthMask(GL_TRUE);
    glm::vec4 bg = m.background;
    glClearColor(bg.r * bg.a, bg.g * bg.a, bg.b * bg.a, bg.a); // premultiplied, as the interface blends
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    mesh_.Use();
    glm::mat3 normalMat = glm::inverseTranspose(glm::mat3(model));
    glUniformMatrix3fv(mesh_.Uniform("uNormalMat"), 1, GL_FALSE, glm::value_ptr(normalMat));
    glUniform4f(mesh_.Uniform("uTint"), 1, 1, 1, 1);
    Uniform3(mesh_, "uSunDir", glm::normalize(settings.sunDirection));
    Uniform3(mesh_, "uSunColor", settings.sunColor);
    Uniform3(mesh_, "uSkyAmb", settings.skyAmbient);
    Uniform3(mesh_, "uGroundAmb", settings.groundAmbient);
    Uniform3(mesh_, "uCamPos", glm::vec3(0));
    glUniform2f(mesh_.Uniform("uFog"), 1e9f, 0.0f); // no fog on a portrait
    Uniform3(mesh_, "uSkyTop", settings.skyTop);
    Uniform3(mesh_, "uSkyBottom", settings.skyBottom);
    glUniform1f(mesh_.Uniform("uInvHeight"), 1.0f / float(n));
    glUniform1f(mesh_.Uniform("uAlpha"), 1.0f);
    // The lit normals come from the turned model; positions are already in view space.
    glUniformMatrix4fv(mesh_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(proj));
    glUniformMatrix4fv(mesh_.Uniform("uModel"), 1, GL_FALSE, glm::value_ptr(toView));
    glBindVertexArray(g->vao);
    glDrawElements(GL_TRIANGLES, g->count, GL_UNSIGNED_INT, nullptr);
    ++stats_.drawCalls;
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);

    if (multisampled) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, spriteResolveFbo_);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, st.texture, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, spriteFbo_);
        glBlitFramebuffer(0, 0, n, n, 0, 0, n, n, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        // Let go of the texture before it is sampled.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, st.texture);
    glGenerateMipmap(GL_TEXTURE_2D);
    return true;
}

void GLRenderer::DrawInterface(Engine& e) {
    ui_verts_.clear();
    uiBatches_.clear();
    uiBatches_.push_back({0, 0});
    Fade f = fade ? fade() : Fade{};
    // Widgets are laid out on the engine's screen; the drawable may differ (a resize this frame).
    const int sw = std::max(e.screenWidth, 1), sh = std::max(e.screenHeight, 1);
    const float sx = float(width_) / float(sw), sy = float(height_) / float(sh);
    const float toDrawable = std::min(sx, sy);
    const float uiScale = UICanvas::Scale(width_, height_);
    const glm::vec4 play = UICanvas::PlayArea(sw, sh);
    auto onDrawable = [&](glm::vec4 r) { return glm::vec4(r.x * sx, r.y * sy, r.z * sx, r.w * sy); };
    const InputField* editing = e.focus().EditingField(e);
    for (UIRect* rect : e.ui().rects()) {
        if (!rect->isActiveAndEnabled()) continue;
        GameObject& go = rect->gameObject();
        if (&go == f.object) continue;
        UILayout lay = rect->Layout(sw, sh);
        glm::vec4 r = onDrawable(lay.rect);
        float k = lay.textScale() * toDrawable; // drawable pixels per reference unit
        float fadeBy = 1;
        if (Image* img = go.GetComponent<Image>(); img && img->isActiveAndEnabled()) {
            fadeBy = std::clamp(img->color.a, 0.0f, 1.0f);
            if (img->color.a > 0.002f) {
                const std::string& name = img->sprite();
                BuiltInIcon icon = name.empty() ? BuiltInIcon::None : SpriteSet::FindIcon(name);
                GLuint tex = 0;
                bool waiting = false;
                if (name.empty()) {
                } else if (icon != BuiltInIcon::None) {
                    PushIcon(r, img->color, icon, kCornerRadius * k, kFrameRingWidth * k);
                } else if (spriteDelayFrames > 0 && SpriteSet::FindModel(name) && !SpriteRendered(name)) {
                    waiting = true; // shown once the delay is over
                } else if ((tex = ModelSpriteTexture(name)) != 0) {
                    PushSprite(r, img->color, tex);
                } else if (std::find(unknownSprites_.begin(), unknownSprites_.end(), name) ==
                           unknownSprites_.end()) {
                    unknownSprites_.push_back(name);
                    Log::Warn("no sprite named \"%s\" (on %s); drawing a plain box", name.c_str(),
                              go.name().c_str());
                }
                if (name.empty() || (icon == BuiltInIcon::None && tex == 0 && !waiting)) {
                    bool fullScreen = (lay.rect.z - lay.rect.x) >= (play.z - play.x) * 0.98f &&
                                      (lay.rect.w - lay.rect.y) >= (play.w - play.y) * 0.98f;
                    PushBox(r, img->color, fullScreen ? 0.0f : kCornerRadius * k);
                }
            }
        }
        if (Text* t = go.GetComponent<Text>(); t && t->isActiveAndEnabled() && !t->text().empty()) {
            glm::vec4 c = t->color;
            c.a *= fadeBy;
            if (c.a > 0.002f) PushText(t->text(), t->fontSize * k, r, c, int(t->align), t->alignTop);
        } else if (InputField* in = go.GetComponent<InputField>(); in && in->isActiveAndEnabled()) {
            // One line inside the box's padding; while typed into, it scrolls to keep the caret in view
            // and the caret blinks once a second.
            const bool typing = in == editing;
            const float pad = kFieldPadding * k;
            const glm::vec4 inner(r.x + pad, r.y, r.z - pad, r.w);
            const glm::vec4 ink(0.1f, 0.12f, 0.18f, fadeBy);
            glyphs_.clear();
            float caretX = font_.loaded()
                               ? layout_.LayoutLine(font_, in->text, kFieldFontSize * k, inner,
                                                    Text::Align::Center, glyphs_, typing ? in->caret() : 0)
                               : inner.x;
            PushGlyphs(ink);
            if (typing && std::fmod(e.time.unscaledTime, kCaretBlinkSeconds) < kCaretBlinkSeconds * 0.5) {
                const float half = std::max(1.0f, kCaretWidth * k * 0.5f), h = (r.w - r.y) * 0.3f;
                const float cy = (r.y + r.w) * 0.5f;
                PushBox({caretX - half, cy - h, caretX + half, cy + h}, ink, 0);
            }
        }
    }
    if (UIRect* focus = e.ui().LiveFocus()) {
        UILayout lay = focus->Layout(sw, sh);
        float k = uiScale;
        float gap = kFocusRingGap * k, w = kFocusRingWidth * k;
        glm::vec4 r = onDrawable(lay.rect) + glm::vec4(-gap, -gap, gap, gap);
        glm::vec4 halo = r + glm::vec4(-w * 0.5f, -w * 0.5f, w * 0.5f, w * 0.5f);
        PushIcon(halo, kFocusHaloColor, BuiltInIcon::Frame, (kCornerRadius + kFocusRingGap) * k + w, w * 2);
        PushIcon(r, kFocusRingColor, BuiltInIcon::Frame, (kCornerRadius + kFocusRingGap) * k, w);
    }
    if (!overlayText.empty()) {
        float pad = 10 * uiScale;
        glm::vec4 box(pad, pad, pad + 460 * uiScale, pad + 128 * uiScale);
        PushBox(box, glm::vec4(0.02f, 0.04f, 0.1f, 0.6f), 12 * uiScale);
        PushText(overlayText, 30 * uiScale, {box.x + pad, box.y + pad, box.z - pad, box.w - pad},
                 glm::vec4(0.85f, 1.0f, 0.85f, 1), int(Text::Align::Left));
    }
    if (f.coverage > 0.001f) {
        glm::vec4 c = f.color;
        c.a *= std::clamp(f.coverage, 0.0f, 1.0f);
        PushBox({0, 0, float(width_), float(height_)}, c, 0);
    }
    FlushInterface();
}

void GLRenderer::FlushInterface() {
    if (ui_verts_.empty()) return;
    if (int y0, y1; font_.loaded() && font_.version() != fontVersion_ && font_.TakeDirtyRows(y0, y1)) {
        // Only the rows new glyphs went into.
        glBindTexture(GL_TEXTURE_2D, fontTex_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, FontAtlas::kAtlasSize, y1 - y0, GL_RED, GL_UNSIGNED_BYTE,
                        font_.pixels().data() + size_t(y0) * FontAtlas::kAtlasSize);
    }
    fontVersion_ = font_.version();
    size_t bytes = ui_verts_.size() * sizeof(UIVertex);
    EnsureCapacity(uiVbo_, uiCapacity_, bytes);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), ui_verts_.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    ui_.Use();
    glUniform2f(ui_.Uniform("uScreen"), float(width_), float(height_));
    glUniform1i(ui_.Uniform("uFont"), 0);
    glUniform1i(ui_.Uniform("uSprite"), 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, fontTex_);
    glBindVertexArray(uiVao_);
    for (size_t i = 0; i < uiBatches_.size(); ++i) {
        size_t first = uiBatches_[i].first;
        size_t end = i + 1 < uiBatches_.size() ? uiBatches_[i + 1].first : ui_verts_.size();
        if (end <= first) continue;
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, uiBatches_[i].sprite ? uiBatches_[i].sprite : fontTex_);
        glActiveTexture(GL_TEXTURE0);
        glDrawArrays(GL_TRIANGLES, GLint(first), GLsizei(end - first));
        ++stats_.drawCalls;
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
}

void GLRenderer::ReadPixels(std::vector<uint8_t>& rgba) const {
    rgba.resize(size_t(width_) * size_t(height_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

} // namespace sl
