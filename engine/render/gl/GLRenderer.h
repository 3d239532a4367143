#pragma once
// The GL renderer. One frame, in order:
//   1. the scene pass (GLScenePass) into an offscreen target the size of the play area (UICanvas)
//      at the render scale; its depth is a texture, for the camera that asks for one and for the
//      blur;
//   2. the post effects (GLPostEffects): depth of field or the far haze, then onto the window's
//      play area, smoothing the edges;
//   3. the interface (GLInterfaceBatch) at full resolution in draw order, the focus ring, the
//      frame-time overlay, then the cross-fade.
// A frame allocates nothing: buffers are reserved up front and meshes are uploaded once per version.
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/gl/GL.h"
#include "engine/render/gl/GLInterfaceBatch.h"
#include "engine/render/gl/GLPostEffects.h"
#include "engine/render/gl/GLRenderStats.h"
#include "engine/render/gl/GLScenePass.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sl {

class Engine;

class GLRenderer {
  public:
    using Fade = GLInterfaceBatch::Fade;
    using Stats = GLRenderStats;

    GLRenderer();
    ~GLRenderer();
    GLRenderer(const GLRenderer&) = delete;
    GLRenderer& operator=(const GLRenderer&) = delete;

    // Needs a current GL context. `fontPath` may be empty: the interface then draws no text.
    bool Init(const std::string& fontPath, std::string& error);
    // The drawable's size in pixels.
    void Resize(int width, int height) { post_.Resize(width, height); }
    void SetRenderScale(float scale) { post_.SetRenderScale(scale); }
    float renderScale() const { return post_.renderScale(); }
    int renderWidth() const {
        return post_.renderWidth();
    } // the scene target, the play area at the render scale
    int renderHeight() const { return post_.renderHeight(); }
    // The GL_RENDERER string, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    const std::string& rendererName() const { return rendererName_; }

    // Draws the current frame of `e` into the window's framebuffer.
    void Render(Engine& e);
    // Reads the window's framebuffer back (bottom row first).
    void ReadPixels(std::vector<uint8_t>& rgba) const;

    // The texture a model sprite was rendered into (rendering it now if needed), or 0; tests and
    // tools read it back. Needs the GL context.
    GLuint ModelSpriteTexture(const std::string& name) { return interface_.ModelSpriteTexture(name); }
    static constexpr int kSpriteTexturePixels = GLInterfaceBatch::kSpriteTexturePixels;
    // Frames to come in which the interface renders no model sprite that it has not rendered yet (it
    // shows nothing in its place): the game's first picture does not wait for its portraits.
    int spriteDelayFrames = 0;

    // The depth texture of the last scene pass, for the camera that asked for one (0 otherwise).
    GLuint depthTexture() const { return depthRequested_ ? post_.depthTexture() : 0; }
    const Stats& stats() const { return stats_; }
    // How the scene's edges are smoothed: chosen at Init from the driver, changeable after.
    using Antialiasing = GLAntialiasing;
    Antialiasing antialiasing() const { return post_.antialiasing(); }
    void SetAntialiasing(Antialiasing mode) { post_.SetAntialiasing(mode); }
    int sceneSamples() const { return post_.sceneSamples(); } // multisamples of the scene pass (0: none)

    RenderSettings settings;
    // The game supplies these: the depth-of-field profile of the main camera and the cross-fade.
    std::function<const PostProfile*()> postProfile;
    std::function<Fade()> fade;
    // Lines shown in the top-left corner (the frame-time overlay); empty shows nothing.
    std::string overlayText;

  private:
    std::string rendererName_;
    bool depthRequested_ = false;
    int64_t framesRendered_ = 0;
    Stats stats_;
    // In frame order; the later ones read what the scene pass drew and saw.
    GLScenePass scene_{settings, stats_};
    GLPostEffects post_{settings, stats_, scene_};
    GLInterfaceBatch interface_{settings, stats_, scene_};
};

} // namespace sl
