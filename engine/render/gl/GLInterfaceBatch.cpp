/*
 * Gathers the interface's boxes, icons, text and sprites into one vertex list and draws it to the
 * default framebuffer. Draw walks the UI rects and fills the list through the Push methods, whose
 * order is the paint order, and FlushInterface then uploads and draws it. The last component of
 * each vertex's `params` selects the kind of shape, so one shader serves them all and the list is
 * split only where the sprite texture changes. Model sprites are rendered on demand during the
 * walk into textures cached by name. Build and Init have to run before the first Draw.
 */
#include "engine/render/gl/GLInterfaceBatch.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Mesh.h"
#include "engine/render/gl/GLScenePass.h"
#include "engine/render/gl/GLShaderSources.h"
#include "engine/render/gl/GLUtil.h"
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
constexpr size_t kReservedUIVertices = 6 * 2048;
constexpr size_t kReservedUIBatches = 64;
constexpr float kCornerRadius = 22;  // reference units
constexpr float kFieldFontSize = 44; // reference units, for text fields
constexpr float kFrameRingWidth = 8; // reference units, the "icon_frame" ring
constexpr float kFocusRingWidth = 9; // reference units
constexpr float kFocusRingGap = 10;  // reference units between a focused rect and its ring
constexpr glm::vec4 kFocusRingColor{1.0f, 0.86f, 0.2f, 1.0f};
constexpr glm::vec4 kFocusHaloColor{0.03f, 0.05f, 0.12f, 0.75f}; // under the ring, for white snow
constexpr int kSpriteSamples = 4;                                // multisampling of model sprites
constexpr float kSpriteMargin = 0.06f;                           // of the frame left around a model sprite
constexpr float kSpritePitchLimit = 80;                          // degrees; straight down has no up direction
constexpr double kCaretBlinkSeconds = 1.0;
constexpr float kCaretWidth = 4;        // reference units
constexpr float kFieldPadding = 16;     // reference units inside a text field's sides
constexpr int kGlyphsAheadPerFrame = 2; // about half a millisecond each on a software renderer

} // namespace

GLInterfaceBatch::GLInterfaceBatch(const RenderSettings& settings, GLRenderStats& stats, GLScenePass& scene)
    : settings_(settings), stats_(stats), scene_(scene) {
    ui_verts_.reserve(kReservedUIVertices);
    uiBatches_.reserve(kReservedUIBatches);
    glyphs_.reserve(4096);
}

// The GL context that made these objects has to be current here.
GLInterfaceBatch::~GLInterfaceBatch() {
    glDeleteVertexArrays(1, &uiVao_);
    glDeleteBuffers(1, &uiVbo_);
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

bool GLInterfaceBatch::Build(std::string& error) {
    return ui_.Build("interface", GLShaderSources::kUIVS, GLShaderSources::kUIFS, error);
}

void GLInterfaceBatch::Init(const std::string& fontPath, bool softwareRenderer) {
    // Zero samples makes RenderModelSprite draw straight into the sprite's texture, with no
    // resolve step.
    spriteSamples_ = softwareRenderer ? 0 : kSpriteSamples;

    glGenVertexArrays(1, &uiVao_);
    glGenBuffers(1, &uiVbo_);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    uiCapacity_ = kReservedUIVertices * sizeof(UIVertex);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiCapacity_), nullptr, GL_DYNAMIC_DRAW);
    // The vertex array records the buffer bound at the time of each call, so uiVbo_ has to be
    // bound first. Locations 0 to 4 must agree with the inputs of the interface shader.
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
        // A missing font is not fatal: PushText then returns early, while boxes, icons and sprites
        // still draw.
        if (!font_.Load(fontPath, fontError)) Log::Warn("%s; the interface draws no text", fontError.c_str());
    }
    glGenTextures(1, &fontTex_);
    glBindTexture(GL_TEXTURE_2D, fontTex_);
    SetTexParams(GL_LINEAR);
    // GL expects rows padded to four bytes by default, while the atlas rows are packed one byte
    // per pixel.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kAtlasSize, FontAtlas::kAtlasSize, 0, GL_RED,
                 GL_UNSIGNED_BYTE, font_.loaded() ? font_.pixels().data() : nullptr);
    int y0, y1;
    font_.TakeDirtyRows(y0, y1); // all of it went up just now
    fontVersion_ = font_.version();
}

void GLInterfaceBatch::BakeGlyphsAhead() {
    // The work happens in the condition: the loop ends at the frame's quota or as soon as
    // BakeAhead returns false.
    for (int i = 0; i < kGlyphsAheadPerFrame && font_.BakeAhead(); ++i) {
    }
}

// Emits two triangles around the centre. `params` carries the half size, the corner radius and
// mode 0, and `local` the offset from the centre, all in drawable pixels. An empty or inverted
// rect adds nothing.
void GLInterfaceBatch::PushBox(glm::vec4 r, glm::vec4 color, float radius) {
    glm::vec2 c((r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f);
    glm::vec2 h((r.z - r.x) * 0.5f, (r.w - r.y) * 0.5f);
    if (h.x <= 0 || h.y <= 0) return;
    // A radius of 22 on a 100 x 20 box comes down to 10, half the shorter side.
    radius = std::min({radius, h.x, h.y});
    glm::vec4 params(h, radius, 0);
    // One pixel of margin so the edge's smoothing is not clipped.
    glm::vec2 e = h + 1.0f;
    glm::vec2 corners[4] = {{-e.x, -e.y}, {e.x, -e.y}, {e.x, e.y}, {-e.x, e.y}};
    static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int i : kOrder)
        ui_verts_.push_back({c + corners[i], glm::vec2(0), color, params, corners[i]});
}

// glyphs_ is scratch space shared with the text fields in Draw, so it is cleared before each
// layout and consumed at once by PushGlyphs.
void GLInterfaceBatch::PushText(std::string_view text, float pixelSize, glm::vec4 rect, glm::vec4 color,
                                int align, bool top) {
    if (!font_.loaded()) return;
    glyphs_.clear();
    layout_.Layout(font_, text, pixelSize, rect, Text::Align(align), glyphs_, top);
    PushGlyphs(color);
}

void GLInterfaceBatch::PushGlyphs(glm::vec4 color) {
    // Mode 1 marks the vertices as glyphs; their uv points into the font atlas.
    glm::vec4 params(0, 0, 0, 1);
    for (const GlyphQuad& g : glyphs_) {
        glm::vec2 p[4] = {g.p0, {g.p1.x, g.p0.y}, g.p1, {g.p0.x, g.p1.y}};
        glm::vec2 uv[4] = {g.uv0, {g.uv1.x, g.uv0.y}, g.uv1, {g.uv0.x, g.uv1.y}};
        static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
        for (int i : kOrder)
            ui_verts_.push_back({p[i], uv[i], color, params, glm::vec2(0)});
    }
}

// Shares the layout of PushBox, but puts the ring thickness in uv.x, since icons sample no
// texture.
void GLInterfaceBatch::PushIcon(glm::vec4 r, glm::vec4 color, BuiltInIcon icon, float radius,
                                float thickness) {
    glm::vec2 c((r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f);
    glm::vec2 h((r.z - r.x) * 0.5f, (r.w - r.y) * 0.5f);
    if (h.x <= 0 || h.y <= 0) return;
    // Boxes, glyphs and sprites use modes 0 to 2, so the icons start at 3. These numbers are a
    // contract with the interface shader and have to change together with it.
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
    // Capped after the squaring above: in a 200 x 80 rect a gear has a half size of 40 both ways,
    // while the frame keeps 100 x 40.
    radius = std::min({radius, h.x, h.y});
    glm::vec4 params(h, radius, mode);
    glm::vec2 e = h + 1.0f;
    glm::vec2 corners[4] = {{-e.x, -e.y}, {e.x, -e.y}, {e.x, e.y}, {-e.x, e.y}};
    static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int i : kOrder)
        ui_verts_.push_back({c + corners[i], glm::vec2(thickness, 0), color, params, corners[i]});
}

void GLInterfaceBatch::PushSprite(glm::vec4 r, glm::vec4 color, GLuint texture) {
    // Square textures fitted into the rect, keeping their aspect.
    glm::vec2 c((r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f);
    float h = std::min(r.z - r.x, r.w - r.y) * 0.5f;
    if (h <= 0) return;
    UIBatch& batch = uiBatches_.back();
    // A batch whose sprite is 0 has not needed a texture yet, so the first sprite can join the
    // boxes and text already in it. Another texture opens a new batch at the current vertex count:
    // box, sprite A, text, sprite A, sprite B makes two batches. `batch` must not be used after
    // the push_back, which may move the storage.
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

// The texture is checked too, because ModelSpriteTexture inserts the entry before rendering and a
// failed upload leaves it at 0.
bool GLInterfaceBatch::SpriteRendered(const std::string& name) const {
    auto it = sprites_.find(name);
    return it != sprites_.end() && it->second.texture != 0;
}

// Returns the cached picture, rendering it first if it is new or out of date. The result is 0 when
// the name is unknown, the mesh is missing or rendering fails, and Draw then falls back to a plain
// box.
GLuint GLInterfaceBatch::ModelSpriteTexture(const std::string& name) {
    const ModelSprite* m = SpriteSet::FindModel(name);
    if (!m || !m->mesh) return 0;
    SpriteTexture& st = sprites_[name];
    // These are the inputs that trigger a redraw. The light settings are not among them, so a
    // change of light alone keeps the old picture.
    bool stale = st.texture == 0 || st.meshId != m->mesh->id || st.meshVersion != m->mesh->version ||
                 st.yaw != m->yawDegrees || st.pitch != m->pitchDegrees || st.background != m->background;
    if (stale && !RenderModelSprite(*m, st)) return 0;
    return st.texture;
}

// Renders one model into its own square texture: upload the mesh, make the targets on first use,
// frame the mesh in view space, draw it with the scene's mesh shader, resolve if multisampled and
// build the mipmaps. It changes the framebuffer, the viewport, and the depth and blend state in
// the middle of Draw's walk. That works because Draw is only collecting vertices then, and
// FlushInterface sets the state it needs afterwards.
bool GLInterfaceBatch::RenderModelSprite(const ModelSprite& m, SpriteTexture& st) {
    GLScenePass::GpuMesh* g = scene_.Upload(m.mesh);
    if (!g) return false;
    constexpr int n = kSpriteTexturePixels;
    // A software rasteriser draws the portrait straight into its texture: the mipmaps smooth its
    // edges down to the size shown, and it is spared the samples and the resolve (whose first use
    // alone holds up a frame by tens of milliseconds).
    const bool multisampled = spriteSamples_ > 0;
    // Every sprite has the same pixel size, so a single set of targets is made once and reused.
    if (!spriteFbo_) {
        glGenRenderbuffers(1, &spriteDepthRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, spriteDepthRb_);
        // With 0 samples this call allocates ordinary single-sampled storage, so it serves both
        // paths.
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
    // A later redraw reuses this texture, so its name stays the same for as long as the entry
    // lives.
    if (!st.texture) {
        glGenTextures(1, &st.texture);
        glBindTexture(GL_TEXTURE_2D, st.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Recorded only after the upload succeeded; a failed one leaves the entry stale, and the next
    // request tries again.
    st.meshId = m.mesh->id;
    st.meshVersion = m.mesh->version;
    st.yaw = m.yawDegrees;
    st.pitch = m.pitchDegrees;
    st.background = m.background;

    // The model turned about its up axis (-Z) and looked at from its front (downhill, -Y), above.
    glm::mat4 model = glm::rotate(glm::mat4(1), glm::radians(m.yawDegrees), glm::vec3(0, 0, -1)) *
                      glm::translate(glm::mat4(1), -g->center);
    float pitch = glm::radians(std::clamp(m.pitchDegrees, -kSpritePitchLimit, kSpritePitchLimit));
    // Up is -Z, so a positive pitch lifts the eye: 20 degrees gives a direction of about (0,
    // -0.94, -0.34). The distance only has to clear the mesh, since an orthographic view does not
    // shrink with it.
    glm::vec3 eye = glm::vec3(0, -std::cos(pitch), -std::sin(pitch)) * (g->radius * 4 + 1);
    glm::mat4 view = glm::lookAtLH(eye, glm::vec3(0), glm::vec3(0, 0, -1));
    glm::mat4 toView = view * model;
    glm::vec3 lo(1e30f), hi(-1e30f);
    // Bounds are measured after the turn and the pitch, so the frame follows the outline as seen
    // and not the mesh's own box.
    for (const Vertex& v : m.mesh->vertices) {
        glm::vec3 p = glm::vec3(toView * glm::vec4(v.position, 1));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    glm::vec2 mid = (glm::vec2(lo) + glm::vec2(hi)) * 0.5f;
    // The larger side sets a square frame: an outline of 2 x 1 units gives 1 * 1.12 = 1.12.
    float half = std::max(hi.x - lo.x, hi.y - lo.y) * 0.5f * (1 + 2 * kSpriteMargin);
    // Keeps the projection from dividing by zero when the mesh has no visible extent.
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
    // glClear obeys the depth mask, so writes have to be on before the clear.
    glDepthMask(GL_TRUE);
    glm::vec4 bg = m.background;
    glClearColor(bg.r * bg.a, bg.g * bg.a, bg.b * bg.a, bg.a); // premultiplied, as the interface blends
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    const GLShader& mesh = scene_.meshProgram();
    mesh.Use();
    glm::mat3 normalMat = glm::inverseTranspose(glm::mat3(model));
    glUniformMatrix3fv(mesh.Uniform("uNormalMat"), 1, GL_FALSE, glm::value_ptr(normalMat));
    glUniform4f(mesh.Uniform("uTint"), 1, 1, 1, 1);
    Uniform3(mesh, "uSunDir", glm::normalize(settings_.sunDirection));
    Uniform3(mesh, "uSunColor", settings_.sunColor);
    Uniform3(mesh, "uSkyAmb", settings_.skyAmbient);
    Uniform3(mesh, "uGroundAmb", settings_.groundAmbient);
    // Positions are handed over in view space, where the eye is the origin.
    Uniform3(mesh, "uCamPos", glm::vec3(0));
    glUniform2f(mesh.Uniform("uFog"), 1e9f, 0.0f); // no fog on a portrait
    Uniform3(mesh, "uSkyTop", settings_.skyTop);
    Uniform3(mesh, "uSkyBottom", settings_.skyBottom);
    glUniform1f(mesh.Uniform("uInvHeight"), 1.0f / float(n));
    glUniform1f(mesh.Uniform("uAlpha"), 1.0f);
    // The lit normals come from the turned model; positions are already in view space.
    glUniformMatrix4fv(mesh.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(proj));
    // uModel includes the view here, which is why uViewProj holds the projection alone.
    glUniformMatrix4fv(mesh.Uniform("uModel"), 1, GL_FALSE, glm::value_ptr(toView));
    glBindVertexArray(g->vao);
    glDrawElements(GL_TRIANGLES, g->count, GL_UNSIGNED_INT, nullptr);
    ++stats_.drawCalls;
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);

    if (multisampled) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, spriteResolveFbo_);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, st.texture, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, spriteFbo_);
        // The blit averages the samples into the texture; a multisample resolve needs source and
        // target rectangles of the same size, which n x n gives.
        glBlitFramebuffer(0, 0, n, n, 0, 0, n, n, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        // Let go of the texture before it is sampled.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, st.texture);
    // Has to follow the finished picture, and is repeated on each redraw because the smaller
    // levels do not update themselves.
    glGenerateMipmap(GL_TEXTURE_2D);
    return true;
}

// Rebuilds the list from nothing: the UI rects in their stored order, then the focus ring, the
// overlay text and the fade on top. The object that carries the fade is skipped in the walk,
// because its colour is laid over the whole drawable at the end. While `holdNewSprites` is set, a
// registered sprite without a picture yet is left out and not rendered.
void GLInterfaceBatch::Draw(Engine& e, int width, int height, const Fade& f, const std::string& overlayText,
                            bool holdNewSprites) {
    width_ = width;
    height_ = height;
    ui_verts_.clear();
    uiBatches_.clear();
    // PushSprite works on the last batch, so one has to exist from the start, with no sprite
    // chosen yet.
    uiBatches_.push_back({0, 0});
    // Widgets are laid out on the engine's screen; the drawable may differ (a resize this frame).
    const int sw = std::max(e.screenWidth, 1), sh = std::max(e.screenHeight, 1);
    const float sx = float(width_) / float(sw), sy = float(height_) / float(sh);
    // Fonts and radii need one factor for both directions. A screen of 800 x 600 on a drawable of
    // 1600 x 900 has factors 2 and 1.5, and the smaller keeps them inside their rects.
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
        // The image's alpha carries over to the text or field on the same object, so fading a
        // button's picture fades its words as well.
        float fadeBy = 1;
        if (Image* img = go.GetComponent<Image>(); img && img->isActiveAndEnabled()) {
            fadeBy = std::clamp(img->color.a, 0.0f, 1.0f);
            if (img->color.a > 0.002f) {
                const std::string& name = img->sprite();
                // Looked up before the model sprites, so a built-in icon wins over a model of the
                // same name.
                BuiltInIcon icon = name.empty() ? BuiltInIcon::None : SpriteSet::FindIcon(name);
                GLuint tex = 0;
                bool waiting = false;
                if (name.empty()) {
                } else if (icon != BuiltInIcon::None) {
                    PushIcon(r, img->color, icon, kCornerRadius * k, kFrameRingWidth * k);
                } else if (holdNewSprites && SpriteSet::FindModel(name) && !SpriteRendered(name)) {
                    waiting = true; // shown once the delay is over
                } else if ((tex = ModelSpriteTexture(name)) != 0) {
                    PushSprite(r, img->color, tex);
                } else if (std::find(unknownSprites_.begin(), unknownSprites_.end(), name) ==
                           unknownSprites_.end()) {
                    // Remembering the name limits the warning to once per name instead of once per
                    // frame. A registered sprite that could not be rendered ends up here too.
                    unknownSprites_.push_back(name);
                    Log::Warn("no sprite named \"%s\" (on %s); drawing a plain box", name.c_str(),
                              go.name().c_str());
                }
                if (name.empty() || (icon == BuiltInIcon::None && tex == 0 && !waiting)) {
                    // Compared in screen units, before scaling to the drawable. A rect covering at
                    // least 98% of the play area both ways gets square corners, so nothing shows
                    // through at the edges.
                    bool fullScreen = (lay.rect.z - lay.rect.x) >= (play.z - play.x) * 0.98f &&
                                      (lay.rect.w - lay.rect.y) >= (play.w - play.y) * 0.98f;
                    PushBox(r, img->color, fullScreen ? 0.0f : kCornerRadius * k);
                }
            }
        }
        // An empty or disabled text leaves the turn to an input field on the same object;
        // otherwise the text wins.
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
            // A field that is not being typed into passes caret 0, which keeps the start of a long
            // text in view. Without a font the caret stands at the left padding.
            float caretX = font_.loaded()
                               ? layout_.LayoutLine(font_, in->text, kFieldFontSize * k, inner,
                                                    Text::Align::Center, glyphs_, typing ? in->caret() : 0)
                               : inner.x;
            PushGlyphs(ink);
            if (typing && std::fmod(e.time.unscaledTime, kCaretBlinkSeconds) < kCaretBlinkSeconds * 0.5) {
                // The caret is at least two pixels wide, so it stays visible on a small drawable,
                // and takes 60% of the box's height.
                const float half = std::max(1.0f, kCaretWidth * k * 0.5f), h = (r.w - r.y) * 0.3f;
                const float cy = (r.y + r.w) * 0.5f;
                PushBox({caretX - half, cy - h, caretX + half, cy + h}, ink, 0);
            }
        }
    }
    // Pushed after all the widgets, so none of them can cover the ring.
    if (UIRect* focus = e.ui().LiveFocus()) {
        UILayout lay = focus->Layout(sw, sh);
        float k = uiScale;
        float gap = kFocusRingGap * k, w = kFocusRingWidth * k;
        glm::vec4 r = onDrawable(lay.rect) + glm::vec4(-gap, -gap, gap, gap);
        // The halo rect is half a ring width larger on each side and its ring twice as thick. It
        // is pushed first, so the bright ring lands on top of it.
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
        // Coverage scales the colour's own alpha: 0.8 at a coverage of 0.5 gives 0.4.
        c.a *= std::clamp(f.coverage, 0.0f, 1.0f);
        PushBox({0, 0, float(width_), float(height_)}, c, 0);
    }
    FlushInterface();
}

// Uploads new glyphs and the vertex list, then draws the batches in order. With an empty list it
// returns at once, and changed atlas rows wait for a later call.
void GLInterfaceBatch::FlushInterface() {
    if (ui_verts_.empty()) return;
    // This has to come after all text has been laid out, so that glyphs added to the atlas on the
    // way are in the texture before it is sampled.
    if (int y0, y1; font_.loaded() && font_.version() != fontVersion_ && font_.TakeDirtyRows(y0, y1)) {
        // Only the rows new glyphs went into.
        glBindTexture(GL_TEXTURE_2D, fontTex_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, FontAtlas::kAtlasSize, y1 - y0, GL_RED, GL_UNSIGNED_BYTE,
                        font_.pixels().data() + size_t(y0) * FontAtlas::kAtlasSize);
    }
    fontVersion_ = font_.version();
    size_t bytes = ui_verts_.size() * sizeof(UIVertex);
    // glBufferSubData cannot enlarge a buffer, so there has to be room for the whole list first.
    EnsureCapacity(uiVbo_, uiCapacity_, bytes);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), ui_verts_.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Blending for premultiplied colours: the source is added as it stands and what lies beneath
    // is scaled by 1 - alpha. The sprite backgrounds are cleared in the same form.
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
        // A batch runs up to the start of the next, and the last one to the end of the list:
        // starts of 0 and 36 with 90 vertices draw 36 and then 54.
        size_t end = i + 1 < uiBatches_.size() ? uiBatches_[i + 1].first : ui_verts_.size();
        if (end <= first) continue;
        glActiveTexture(GL_TEXTURE1);
        // The font texture fills unit 1 when a batch has no sprite, so the sampler has a valid
        // texture bound. Unit 0 keeps the font throughout.
        glBindTexture(GL_TEXTURE_2D, uiBatches_[i].sprite ? uiBatches_[i].sprite : fontTex_);
        glActiveTexture(GL_TEXTURE0);
        glDrawArrays(GL_TRIANGLES, GLint(first), GLsizei(end - first));
        ++stats_.drawCalls;
    }
    // Leaves no sprite bound on unit 1 and makes unit 0 active again, since the atlas upload and
    // RenderModelSprite bind to whichever unit is active.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
}

} // namespace sl
