#pragma once
// The interface pass: the widgets at full resolution in draw order, batched into one stream of
// vertices (boxes, glyphs, sprites and icons, told apart in the shader) with a draw per sprite
// texture; model sprites are rendered into textures of their own the first time they show. Then the
// focus ring, the frame-time overlay and the cross-fade.
#include "engine/render/FontAtlas.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/SpriteSet.h"
#include "engine/render/TextLayout.h"
#include "engine/render/gl/GL.h"
#include "engine/render/gl/GLRenderStats.h"
#include "engine/render/gl/GLShader.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sl {

class Engine;
class GameObject;
class GLScenePass;

class GLInterfaceBatch {
  public:
    // The full-screen cross-fade to draw over everything, and the widget that carries it (which is
    // then not drawn as an ordinary picture).
    struct Fade {
        float coverage = 0;
        glm::vec4 color{1, 1, 1, 1};
        const GameObject* object = nullptr;
    };
    static constexpr int kSpriteTexturePixels = 512; // model sprite textures, square

    // Model sprites are drawn with the scene pass's meshes and lighting.
    GLInterfaceBatch(const RenderSettings& settings, GLRenderStats& stats, GLScenePass& scene);
    ~GLInterfaceBatch();
    GLInterfaceBatch(const GLInterfaceBatch&) = delete;
    GLInterfaceBatch& operator=(const GLInterfaceBatch&) = delete;

    bool Build(std::string& error);
    // The vertex stream and the font; `fontPath` may be empty (no text). A software rasteriser
    // renders model sprites without multisampling.
    void Init(const std::string& fontPath, bool softwareRenderer);
    // Bakes a few of the glyphs the first picture did not need, so none holds up a later one.
    void BakeGlyphsAhead();
    // Draws the interface of `e` over the window's `width` x `height` framebuffer. With
    // `holdNewSprites` a model sprite not rendered yet shows nothing in its place.
    void Draw(Engine& e, int width, int height, const Fade& fade, const std::string& overlayText,
              bool holdNewSprites);
    // The texture a model sprite was rendered into (rendering it now if needed), or 0.
    GLuint ModelSpriteTexture(const std::string& name);

  private:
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

    const RenderSettings& settings_;
    GLRenderStats& stats_;
    GLScenePass& scene_;
    int width_ = 1, height_ = 1; // the framebuffer of the frame drawn

    GLShader ui_;
    GLuint uiVao_ = 0, uiVbo_ = 0;
    size_t uiCapacity_ = 0;
    GLuint fontTex_ = 0;
    uint64_t fontVersion_ = 0;
    GLuint spriteFbo_ = 0, spriteResolveFbo_ = 0, spriteColorRb_ = 0, spriteDepthRb_ = 0;
    int spriteSamples_ = 0; // of model sprites; none on a software rasteriser
    std::unordered_map<std::string, SpriteTexture> sprites_;
    std::vector<std::string> unknownSprites_; // logged once each

    // Per-frame scratch, reserved once.
    std::vector<UIVertex> ui_verts_;
    std::vector<UIBatch> uiBatches_;
    std::vector<GlyphQuad> glyphs_;

    FontAtlas font_;
    TextLayout layout_;
};

} // namespace sl
