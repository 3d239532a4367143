#pragma once
// The GL renderer. One frame, in order:
//   1. scene pass into an offscreen target the size of the play area (UICanvas) at the render scale:
//      opaque meshes (flat-shaded, sun and sky ambient, distance fog), the sky gradient behind them,
//      blob shadows, ski trails, particles, see-through meshes; its depth is a texture, for the camera
//      that asks for one and for the blur;
//   2. depth of field from the depth texture: while the profile's volume is on, a half-size
//      separable blur whose width follows each pixel's circle of confusion, laid over the sharp
//      scene; otherwise only the far slope's haze, in the top rows where the far snow shows,
//      worked out at a quarter of the render size and laid on by the copy below (or before it);
//   3. onto the window's play area: a plain upscale; a landscape window shows the sky gradient at
//      the sides. Edges are smoothed by multisampling the scene pass where the driver offers it (a
//      GPU), otherwise, at the native size, by a cheap edge-directed filter that writes the play
//      area in place of the copy;
//   4. the interface widgets at full resolution in draw order (model sprites are rendered into
//      textures of their own the first time they show), the focus ring, the frame-time overlay,
//      then the cross-fade.
// A frame allocates nothing: buffers are reserved up front and meshes are uploaded once per version.
#include "engine/render/Camera.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/SpriteSet.h"
#include "engine/render/TextLayout.h"
#include "engine/render/gl/GL.h"
#include "engine/render/gl/GLShader.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sl {

class Engine;
class GameObject;
struct Mesh;

class GLRenderer {
  public:
    // The full-screen cross-fade to draw over everything, and the widget that carries it (which is
    // then not drawn as an ordinary picture).
    struct Fade {
        float coverage = 0;
        glm::vec4 color{1, 1, 1, 1};
        const GameObject* object = nullptr;
    };
    struct Stats {
        int drawCalls = 0;
        int meshesDrawn = 0;
        int meshesCulled = 0;
        int triangles = 0;
        int particles = 0;
    };

    GLRenderer();
    ~GLRenderer();
    GLRenderer(const GLRenderer&) = delete;
    GLRenderer& operator=(const GLRenderer&) = delete;

    // Needs a current GL context. `fontPath` may be empty: the interface then draws no text.
    bool Init(const std::string& fontPath, std::string& error);
    // The drawable's size in pixels.
    void Resize(int width, int height);
    void SetRenderScale(float scale);
    float renderScale() const { return scale_; }
    int renderWidth() const { return rw_; } // the scene target, the play area at the render scale
    int renderHeight() const { return rh_; }
    // The GL_RENDERER string, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    const std::string& rendererName() const { return rendererName_; }

    // Draws the current frame of `e` into the window's framebuffer.
    void Render(Engine& e);
    // Reads the window's framebuffer back (bottom row first).
    void ReadPixels(std::vector<uint8_t>& rgba) const;

    // The texture a model sprite was rendered into (rendering it now if needed), or 0; tests and
    // tools read it back. Needs the GL context.
    GLuint ModelSpriteTexture(const std::string& name);
    static constexpr int kSpriteTexturePixels = 512; // model sprite textures, square
    // Frames to come in which the interface renders no model sprite that it has not rendered yet (it
    // shows nothing in its place): the game's first picture does not wait for its portraits.
    int spriteDelayFrames = 0;

    // The depth texture of the last scene pass, for the camera that asked for one (0 otherwise).
    GLuint depthTexture() const { return depthRequested_ ? depthTex_ : 0; }
    const Stats& stats() const { return stats_; }
    // How the scene's edges are smoothed: chosen at Init from the driver, changeable after.
    enum class Antialiasing { None, EdgeFilter, Multisample };
    Antialiasing antialiasing() const { return antialiasing_; }
    void SetAntialiasing(Antialiasing mode);
    int sceneSamples() const { return samples_; } // multisamples of the scene pass (0: none)

    RenderSettings settings;
    // The game supplies these: the depth-of-field profile of the main camera and the cross-fade.
    std::function<const PostProfile*()> postProfile;
    std::function<Fade()> fade;
    // Lines shown in the top-left corner (the frame-time overlay); empty shows nothing.
    std::string overlayText;

  private:
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
        uint64_t version = 0;
        glm::vec3 center{0};
        float radius = 0;
        std::weak_ptr<const Mesh> source;
    };
    struct UIVertex {
        glm::vec2 pos;
        glm::vec2 uv;
        glm::vec4 color;
        glm::vec4 params; // half size x, y, corner radius, mode (0 box, 1 glyph, 2 sprite, 3+ icons)
        glm::vec2 local;  // position relative to the box centre, pixels
    };
    // A run of interface vertices drawn with one sprite texture bound (0: none needed yet).
    struct UIBatch {
        GLuint sprite = 0;
        size_t first = 0;
    };
    struct SpriteTexture {
        GLuint texture = 0;
        uint64_t meshId = 0, meshVersion = 0;
        float yaw = 0, pitch = 0;
        glm::vec4 background{0};
    };

    bool BuildPrograms(std::string& error);
    void CreateTargets();
    void DestroyTargets();
    GpuMesh* Upload(const std::shared_ptr<const Mesh>& mesh);
    void SweepMeshes();
    void DrawScene(Engine& e, const Camera& cam);
    void DrawSky(int targetHeight);
    void DrawBlobs();
    void DrawTrails();
    void DrawParticles();
    void Present(bool scene, bool haze);
    void DepthOfField(const PostProfile& lens);
    // The quarter-size haze, and with `composite` laid over the scene target; the first row it
    // leaves for the copy to lay on (the render height: none).
    int DrawHaze(bool composite);
    float SnowDepth(float ndcY) const;
    void FrameHaze();
    void SmoothEdges(GLuint target, glm::ivec4 viewport, int hazeRow);
    void DrawInterface(Engine& e);
    void PushBox(glm::vec4 rect, glm::vec4 color, float radius);
    void PushIcon(glm::vec4 rect, glm::vec4 color, BuiltInIcon icon, float radius, float thickness);
    void PushSprite(glm::vec4 rect, glm::vec4 color, GLuint texture);
    bool RenderModelSprite(const ModelSprite& sprite, SpriteTexture& into);
    bool SpriteRendered(const std::string& name) const;
    // The glyphs laid out last (glyphs_) in one colour.
    void PushGlyphs(glm::vec4 color);
    void PushText(std::string_view text, float pixelSize, glm::vec4 rect, glm::vec4 color, int align,
                  bool top = false);
    void FlushInterface();

    int width_ = 1, height_ = 1, rw_ = 1, rh_ = 1;
    glm::ivec4 playViewport_{0, 0, 1, 1}; // x, y from the bottom-left, width, height
    float scale_ = 1;
    std::string rendererName_;
    bool depthRequested_ = false;

    GLShader mesh_, sky_, blob_, trail_, particle_, blur_, composite_, edge_, edgeHaze_, haze_, ui_;
    Antialiasing antialiasing_ = Antialiasing::None;
    int samples_ = 0;
    GLuint msaaFbo_ = 0, msaaColorRb_ = 0, msaaDepthRb_ = 0; // the multisampled scene pass
    GLuint sceneFbo_ = 0, colorTex_ = 0, depthTex_ = 0;
    GLuint blurFbo_[2] = {0, 0}, blurTex_[2] = {0, 0};
    int bw_ = 1, bh_ = 1;
    GLuint hazeFbo_ = 0, hazeTex_ = 0; // the far haze at a quarter of the render size
    int hw_ = 1, hh_ = 1;
    GLuint emptyVao_ = 0;
    GLuint quadVbo_ = 0; // a unit quad (-1..1) for instanced billboards
    GLuint blobVao_ = 0, blobVbo_ = 0;
    GLuint trailVao_ = 0, trailVbo_ = 0;
    GLuint particleVao_ = 0, particleVbo_ = 0;
    GLuint uiVao_ = 0, uiVbo_ = 0;
    size_t blobCapacity_ = 0, trailCapacity_ = 0, particleCapacity_ = 0, uiCapacity_ = 0;
    GLuint fontTex_ = 0;
    uint64_t fontVersion_ = 0;
    GLuint spriteFbo_ = 0, spriteResolveFbo_ = 0, spriteColorRb_ = 0, spriteDepthRb_ = 0;
    int spriteSamples_ = 0; // of model sprites; none on a software rasteriser
    std::unordered_map<std::string, SpriteTexture> sprites_;
    std::vector<std::string> unknownSprites_; // logged once each

    std::unordered_map<uint64_t, GpuMesh> meshes_;
    int64_t framesSinceSweep_ = 0;
    int64_t framesRendered_ = 0;

    // Per-frame scratch, reserved once.
    struct Transparent {
        const GpuMesh* mesh;
        glm::mat4 model;
        glm::vec4 tint;
        float depth;
    };
    std::vector<Transparent> transparent_;
    struct Opaque {
        const GpuMesh* mesh;
        glm::mat4 model;
        glm::vec4 tint;
        float radius, distance;
    };
    std::vector<Opaque> opaque_;
    std::vector<glm::vec4> blobs_;     // x, y, radius, opacity
    std::vector<float> trailVerts_;    // x, y, z, across, alpha
    std::vector<glm::vec4> particles_; // pairs: position + size, colour
    std::vector<UIVertex> ui_verts_;
    std::vector<UIBatch> uiBatches_;
    std::vector<GlyphQuad> glyphs_;

    FontAtlas font_;
    TextLayout layout_;

    // Camera state of the frame.
    glm::mat4 view_{1}, proj_{1}, viewProj_{1};
    glm::vec3 camPos_{0}, camRight_{1, 0, 0}, camUp_{0, 1, 0}, camForward_{0, 0, 1};
    float near_ = 0.3f, far_ = 200;
    float hazeNear_ = 1e9f, hazeFar_ = 2e9f; // units: where the far haze starts and is most
    int hazeRow_ = 0;                        // the first row of the scene it reaches
    glm::vec4 frustum_[6];
    Stats stats_;
};

} // namespace sl
