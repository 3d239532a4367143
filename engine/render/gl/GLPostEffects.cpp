#include "engine/render/gl/GLPostEffects.h"

#include "engine/core/Log.h"
#include "engine/render/gl/GLScenePass.h"
#include "engine/render/gl/GLShaderSources.h"
#include "engine/render/gl/GLUtil.h"
#include "engine/ui/UICanvas.h"

#include <algorithm>
#include <cmath>

namespace sl {

namespace {
constexpr int kSceneSamples = 4;  // multisampling of the scene on a GPU
constexpr int kHazeDownscale = 4; // the haze is worked out at this fraction of the render size
} // namespace

GLPostEffects::GLPostEffects(const RenderSettings& settings, GLRenderStats& stats, GLScenePass& scene)
    : settings_(settings), stats_(stats), scene_(scene) {}

GLPostEffects::~GLPostEffects() {
    DestroyTargets();
}

bool GLPostEffects::Build(std::string& error) {
    using S = GLShaderSources;
    std::string edgeHazeFS = std::string("#define HAZE\n") + S::kEdgeFS;
    return blur_.Build("blur", S::kFullscreenVS, S::kBlurFS, error) &&
           composite_.Build("composite", S::kFullscreenVS, S::kCompositeFS, error) &&
           edge_.Build("edges", S::kFullscreenVS, S::kEdgeFS, error) &&
           edgeHaze_.Build("edges and haze", S::kFullscreenVS, edgeHazeFS.c_str(), error) &&
           haze_.Build("haze", S::kFullscreenVS, S::kHazeFS, error);
}

void GLPostEffects::Resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == width_ && height == height_ && sceneFbo_) return;
    width_ = width;
    height_ = height;
    CreateTargets();
}

void GLPostEffects::SetRenderScale(float scale) {
    scale = std::clamp(scale, 0.1f, 2.0f);
    if (scale == scale_) return;
    scale_ = scale;
    if (sceneFbo_) CreateTargets();
}

void GLPostEffects::SetAntialiasing(GLAntialiasing mode) {
    if (mode == GLAntialiasing::Multisample) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        if (most < 2) mode = GLAntialiasing::EdgeFilter;
    }
    if (mode == antialiasing_) return;
    antialiasing_ = mode;
    if (sceneFbo_) CreateTargets();
}

void GLPostEffects::DestroyTargets() {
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

void GLPostEffects::CreateTargets() {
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
    if (antialiasing_ == GLAntialiasing::Multisample) {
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
            antialiasing_ = GLAntialiasing::EdgeFilter;
            CreateTargets();
            return;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GLPostEffects::ResolveScene() {
    if (!msaaFbo_) return;
    // Resolved into the scene target, whose colour and depth the later passes read.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneFbo_);
    glBlitFramebuffer(0, 0, rw_, rh_, 0, 0, rw_, rh_, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

void GLPostEffects::Present(bool scene, bool haze) {
    const glm::ivec4 v = playViewport_;
    // The edge filter runs at the native size only, where it replaces the copy: before an upscale it
    // would be a pass of its own, which a software rasteriser cannot afford. It stays on under the
    // lens blur, so the blur comes in from the run's own picture.
    bool smooth = scene && antialiasing_ == GLAntialiasing::EdgeFilter && rw_ == v.z && rh_ == v.w;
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
        scene_.DrawSky(height_);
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

int GLPostEffects::DrawHaze(bool composite) {
    const GLScenePass::View& v = scene_.view();
    // Only the rows the haze can reach: the quarter-size pass and the composite cost little there.
    const int bottom = v.hazeRow;
    if (bottom >= rh_) return rh_;
    const int quarterBottom = std::max(0, bottom / kHazeDownscale - 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glBindVertexArray(scene_.emptyVao());
    glBindFramebuffer(GL_FRAMEBUFFER, hazeFbo_);
    glViewport(0, 0, hw_, hh_);
    glScissor(0, quarterBottom, hw_, hh_ - quarterBottom);
    haze_.Use();
    glUniform1f(haze_.Uniform("uClipZ"), 0.0f);
    glUniform1i(haze_.Uniform("uScene"), 0);
    glUniform1i(haze_.Uniform("uDepth"), 1);
    glUniform4f(haze_.Uniform("uHaze"), v.hazeNear, 1.0f / (v.hazeFar - v.hazeNear), settings_.hazeAmount,
                v.near);
    glUniform1f(haze_.Uniform("uFar"), v.far);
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

void GLPostEffects::DepthOfField(const PostProfile& lens) {
    const GLScenePass::View& v = scene_.view();
    // Circle of confusion of a thin lens, as a fraction of the film (and so of the screen) height,
    // with the profile's distances in lens metres.
    float f = std::max(lens.focalLength, 1.0f) / 1000.0f; // metres
    float s = std::max(lens.focusDistance, 0.0f);
    float n = std::max(lens.aperture, 0.1f);
    float k = f * f / (n * std::max(s - f, 1e-4f) * settings_.filmHeight);
    float focus = s * settings_.unitsPerFocusMetre;
    const float widest = settings_.maxBlurFraction * float(bh_); // half-size pixels

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(scene_.emptyVao());
    blur_.Use();
    glUniform1i(blur_.Uniform("uColor"), 0);
    glUniform1i(blur_.Uniform("uDepth"), 1);
    glUniform4f(blur_.Uniform("uLens"), k, focus, v.near, v.far);
    glUniform1f(blur_.Uniform("uClipZ"), 0.0f);
    glUniform3f(blur_.Uniform("uBlur"), std::log(settings_.sharpCircle),
                1.0f / std::log(settings_.fullBlurCircle / settings_.sharpCircle), widest);
    glUniform3f(blur_.Uniform("uHaze"), v.hazeNear, 1.0f / (v.hazeFar - v.hazeNear), settings_.hazeAmount);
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

void GLPostEffects::SmoothEdges(GLuint target, glm::ivec4 viewport, int hazeRow) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(scene_.emptyVao());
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

} // namespace sl
