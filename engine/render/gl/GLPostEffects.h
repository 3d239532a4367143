#pragma once
// The frame's offscreen targets and what is done with them between the scene pass and the window:
//   - depth of field from the depth texture: while the profile's volume is on, a half-size separable
//     blur whose width follows each pixel's circle of confusion, laid over the sharp scene;
//     otherwise only the far slope's haze, in the top rows where the far snow shows, worked out at
//     a quarter of the render size and laid on by the copy below (or before it);
//   - onto the window's play area: a plain upscale; a landscape window shows the sky gradient at the
//     sides. Edges are smoothed by multisampling the scene pass where the driver offers it (a GPU),
//     otherwise, at the native size, by a cheap edge-directed filter that writes the play area in
//     place of the copy.
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/gl/GL.h"
#include "engine/render/gl/GLRenderStats.h"
#include "engine/render/gl/GLShader.h"

#include <glm/glm.hpp>

#include <string>

namespace sl {

class GLScenePass;

// How the scene's edges are smoothed.
enum class GLAntialiasing { None, EdgeFilter, Multisample };

class GLPostEffects {
  public:
    GLPostEffects(const RenderSettings& settings, GLRenderStats& stats, GLScenePass& scene);
    ~GLPostEffects();
    GLPostEffects(const GLPostEffects&) = delete;
    GLPostEffects& operator=(const GLPostEffects&) = delete;

    bool Build(std::string& error);
    // Makes the targets for the drawable's size, the render scale and the smoothing; needs the GL
    // context. The three setters remake them when they change something.
    void CreateTargets();
    void Resize(int width, int height);
    void SetRenderScale(float scale);
    void SetAntialiasing(GLAntialiasing mode);

    // The framebuffer the scene pass draws into, and then its resolve into the scene target.
    GLuint sceneDrawTarget() const { return msaaFbo_ ? msaaFbo_ : sceneFbo_; }
    void ResolveScene();
    // The lens blur over the scene target, with the far haze in it.
    void DepthOfField(const PostProfile& lens);
    // The scene target onto the window's play area, hazed when `haze` (`scene`: a camera drew it).
    void Present(bool scene, bool haze);

    int width() const { return width_; } // the drawable
    int height() const { return height_; }
    int renderWidth() const { return rw_; }
    int renderHeight() const { return rh_; }
    float renderScale() const { return scale_; }
    GLAntialiasing antialiasing() const { return antialiasing_; }
    int sceneSamples() const { return samples_; }
    GLuint depthTexture() const { return depthTex_; }

  private:
    void DestroyTargets();
    // The quarter-size haze, and with `composite` laid over the scene target; the first row it
    // leaves for the copy to lay on (the render height: none).
    int DrawHaze(bool composite);
    void SmoothEdges(GLuint target, glm::ivec4 viewport, int hazeRow);

    const RenderSettings& settings_;
    GLRenderStats& stats_;
    GLScenePass& scene_;
    int width_ = 1, height_ = 1, rw_ = 1, rh_ = 1;
    glm::ivec4 playViewport_{0, 0, 1, 1}; // x, y from the bottom-left, width, height
    float scale_ = 1;

    GLShader blur_, composite_, edge_, edgeHaze_, haze_;
    GLAntialiasing antialiasing_ = GLAntialiasing::None;
    int samples_ = 0;
    GLuint msaaFbo_ = 0, msaaColorRb_ = 0, msaaDepthRb_ = 0; // the multisampled scene pass
    GLuint sceneFbo_ = 0, colorTex_ = 0, depthTex_ = 0;
    GLuint blurFbo_[2] = {0, 0}, blurTex_[2] = {0, 0};
    int bw_ = 1, bh_ = 1;
    GLuint hazeFbo_ = 0, hazeTex_ = 0; // the far haze at a quarter of the render size
    int hh_ = 1, hw_ = 1;
};

} // namespace sl
