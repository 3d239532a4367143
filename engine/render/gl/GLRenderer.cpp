#include "engine/render/gl/GLRenderer.h"

#include "engine/render/Camera.h"
#include "engine/render/RenderScale.h"

namespace sl {

GLRenderer::GLRenderer() = default;

GLRenderer::~GLRenderer() = default;

bool GLRenderer::Init(const std::string& fontPath, std::string& error) {
    if (const GLubyte* r = glGetString(GL_RENDERER)) rendererName_ = reinterpret_cast<const char*>(r);
    if (!scene_.Build(error) || !post_.Build(error) || !interface_.Build(error)) return false;
    // A software rasteriser pays for every sample; a GPU resolves them for next to nothing.
    const bool software = IsSoftwareRenderer(rendererName_);
    post_.SetAntialiasing(software ? Antialiasing::EdgeFilter : Antialiasing::Multisample);
    scene_.Init();
    interface_.Init(fontPath, software);
    post_.CreateTargets();
    return true;
}

void GLRenderer::Render(Engine& e) {
    stats_ = Stats{};
    scene_.Sweep();
    const Camera* cam = Camera::main();
    depthRequested_ = cam && cam->depthTextureMode == Camera::DepthTextureMode::Depth;

    const int rw = post_.renderWidth(), rh = post_.renderHeight();
    glBindFramebuffer(GL_FRAMEBUFFER, post_.sceneDrawTarget());
    glViewport(0, 0, rw, rh);
    glDepthMask(GL_TRUE);
    glClearColor(settings.skyBottom.r, settings.skyBottom.g, settings.skyBottom.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (cam) {
        scene_.Draw(e, *cam, rw, rh);
    } else {
        glDisable(GL_DEPTH_TEST);
        scene_.DrawSky(rh);
    }
    post_.ResolveScene();

    // The lens blur, while the volume is on, takes in the far haze; otherwise the haze comes alone.
    const PostProfile* profile = cam && postProfile ? postProfile() : nullptr;
    const bool lens = profile && profile->volumeEnabled;
    if (lens) post_.DepthOfField(*profile);
    post_.Present(cam != nullptr, cam && !lens && settings.hazeAmount > 0);
    // The glyphs the first picture did not need follow a few a frame, so none holds up a later one.
    if (framesRendered_ > 0) interface_.BakeGlyphsAhead();
    interface_.Draw(e, post_.width(), post_.height(), fade ? fade() : Fade{}, overlayText,
                    spriteDelayFrames > 0);
    glBindVertexArray(0);
    ++framesRendered_;
    if (spriteDelayFrames > 0) --spriteDelayFrames;
}

void GLRenderer::ReadPixels(std::vector<uint8_t>& rgba) const {
    const int width = post_.width(), height = post_.height();
    rgba.resize(size_t(width) * size_t(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

} // namespace sl
