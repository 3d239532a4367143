/*
 * Turns one camera view into GL draw calls. Build compiles the programs and Init makes the
 * streaming buffers; after that each frame calls Sweep and then Draw. Draw first settles the
 * camera, frustum and haze in view_, which the helpers and later passes read, then walks the
 * registered meshes once and sorts them into the blob, opaque and transparent lists. Solid meshes
 * go out first and fill the depth buffer, the sky takes what is left, and the blended layers
 * follow without writing depth. Counts go into the shared stats, which the caller resets.
 */
#include "engine/render/gl/GLScenePass.h"

#include "engine/core/Engine.h"
#include "engine/fx/CameraShake.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/fx/TrailRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/gl/GLShaderSources.h"
#include "engine/render/gl/GLUtil.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

namespace sl {

namespace {

// Room reserved up front so that frames never grow a buffer in the common case.
constexpr size_t kReservedBlobs = 512;
// Counted in trail points: each becomes two vertices of five floats, hence the factor of 10
// wherever this is turned into floats.
constexpr size_t kReservedTrailPoints = TrailRenderer::kCapacity * 4;
// Each particle takes two vec4s, so the list and the buffer reserve twice this many.
constexpr size_t kReservedParticles = 4096;
constexpr size_t kReservedTransparent = 256;
constexpr size_t kReservedOpaque = 1024;
constexpr float kMaxShadowReach = 2.0f;    // units a blob may be pushed along the sunlight
constexpr float kWideMeshRadius = 12.0f;   // units: grounds and backdrops, drawn after everything on them
constexpr int64_t kSweepEveryFrames = 600; // frees the buffers of meshes nobody holds any more
constexpr float kTrailLift = 0.012f;       // units above the snow, over the shadows
constexpr float kBlobLift = 0.008f;        // units above the snow
constexpr float kParticleScale = 1.6f;     // billboard radius per unit of particle size (soft edges)
constexpr float kParticleGrowth = 1.4f;    // a puff grows by this fraction over its life
constexpr float kMinHazeSpan = 1.0f;       // units between where the haze starts and where it is most

// A point is inside when -w <= x, y, z <= w in clip space, so each plane is the matrix's last row
// plus or minus another row, with its normal pointing inward. glm indexes by column first, so
// m[0][0], m[1][0], ... reads along a row. The near plane r3 + r2 holds only for a -1..1 depth
// range, which the projection in Draw uses.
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
    // Unit normals make the plane distances come out in world units, so that SphereVisible can
    // compare them with a radius.
    for (int i = 0; i < 6; ++i)
        planes[i] /= glm::length(glm::vec3(planes[i]));
}

bool SphereVisible(const glm::vec4 planes[6], glm::vec3 c, float r) {
    for (int i = 0; i < 6; ++i)
        if (glm::dot(glm::vec3(planes[i]), c) + planes[i].w < -r) return false;
    return true;
}

} // namespace

// Keeps references to both arguments, so they must outlive the pass; GLRenderer declares them
// before it for that reason.
GLScenePass::GLScenePass(const RenderSettings& settings, GLRenderStats& stats)
    : settings_(settings), stats_(stats) {
    transparent_.reserve(kReservedTransparent);
    opaque_.reserve(kReservedOpaque);
    blobs_.reserve(kReservedBlobs);
    trailVerts_.reserve(kReservedTrailPoints * 10);
    particles_.reserve(kReservedParticles * 2);
}

// Needs the GL context still current. GL ignores the name 0, so handles that Init never filled do
// no harm here.
GLScenePass::~GLScenePass() {
    for (auto& [id, m] : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    GLuint vaos[] = {emptyVao_, blobVao_, trailVao_, particleVao_};
    glDeleteVertexArrays(4, vaos);
    GLuint bufs[] = {quadVbo_, blobVbo_, trailVbo_, particleVbo_};
    glDeleteBuffers(4, bufs);
}

// Stops at the first program that fails, so `error` is about that one and the later programs stay
// unbuilt. GLRenderer calls Init only after this has succeeded.
bool GLScenePass::Build(std::string& error) {
    using S = GLShaderSources;
    // Named strings, because the c_str() pointers below must stay valid while the programs build.
    std::string meshFS = S::WithFog(S::kMeshFS), skyFS = S::WithFog(S::kSkyFS),
                trailFS = S::WithFog(S::kTrailFS);
    return mesh_.Build("mesh", S::kMeshVS, meshFS.c_str(), error) &&
           sky_.Build("sky", S::kFullscreenVS, skyFS.c_str(), error) &&
           blob_.Build("shadow", S::kBlobVS, S::kBlobFS, error) &&
           trail_.Build("trail", S::kTrailVS, trailFS.c_str(), error) &&
           particle_.Build("particle", S::kParticleVS, S::kParticleFS, error);
}

// Call once: a second call would overwrite the handles and leak the first set. The empty VAO
// exists because a core profile draws nothing without one bound, even when no attribute is read.
void GLScenePass::Init() {
    glGenVertexArrays(1, &emptyVao_);

    // Two triangles, six corners of two floats, matching the six vertices of the instanced draws.
    static const float kQuad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenBuffers(1, &quadVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);

    // Instanced billboards: the unit quad per vertex, the instance data per instance.
    auto instanced = [&](GLuint& vao, GLuint& vbo, size_t& capacity, size_t bytes, int vec4s) {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glBindVertexArray(vao);
        // An attribute pointer remembers the buffer bound at the moment it is set, so the quad
        // must be bound for attribute 0 and the instance buffer only after it.
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // Null data reserves the storage without filling it; the draw methods stream into it each
        // frame.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr, GL_DYNAMIC_DRAW);
        capacity = bytes;
        GLsizei stride = GLsizei(sizeof(glm::vec4)) * vec4s;
        // One attribute per vec4, from location 1 on. For particles vec4s is 2: the stride is 32
        // bytes, with attribute 1 at offset 0 and attribute 2 at offset 16.
        for (int i = 0; i < vec4s; ++i) {
            glEnableVertexAttribArray(GLuint(1 + i));
            glVertexAttribPointer(GLuint(1 + i), 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(sizeof(glm::vec4) * size_t(i)));
            // Divisor 1 moves the attribute on once per instance, so all six corners of a quad
            // share the same data.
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
    // Vertices are 20 bytes: the position first, then at byte 12 the pair of across and alpha.
    // DrawTrails must push its floats in this order.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
}

// Runs before Draw because it may erase entries that the last frame's lists still point to; Draw
// clears those lists before it uses them. At 60 frames a second a sweep comes about every ten
// seconds.
void GLScenePass::Sweep() {
    if (++framesSinceSweep_ >= kSweepEveryFrames) {
        framesSinceSweep_ = 0;
        SweepMeshes();
    }
}

// The pointer leads into meshes_. An unordered_map keeps its elements in place when it grows, so
// Draw can hold such pointers while it uploads more meshes; only SweepMeshes ends their life.
GLScenePass::GpuMesh* GLScenePass::Upload(const std::shared_ptr<const Mesh>& mesh) {
    auto it = meshes_.find(mesh->id);
    if (it != meshes_.end() && it->second.version == mesh->version) return &it->second;
    if (mesh->vertices.empty() || mesh->indices.empty()) return nullptr;
    GpuMesh& g = meshes_[mesh->id];
    // A new entry has a zero vao. The attribute layout and the index buffer are recorded in the
    // VAO, so they are set up once and survive later uploads.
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
        // Binding the VAO brings its index buffer back, but the GL_ARRAY_BUFFER binding is not
        // part of a VAO and has to be set by hand.
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    }
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh->vertices.size() * sizeof(Vertex)), mesh->vertices.data(),
                 GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->indices.size() * sizeof(uint32_t)),
                 mesh->indices.data(), GL_STATIC_DRAW);
    // Unbound so that a later index buffer binding cannot replace the one this VAO has recorded.
    glBindVertexArray(0);
    g.count = GLsizei(mesh->indices.size());
    g.version = mesh->version;
    // A weak reference: the cache must not keep a mesh alive, and its expiry tells SweepMeshes to
    // free the buffers.
    g.source = mesh;
    // The bounding sphere in model space: the middle of the box around the vertices, then the
    // distance to the farthest vertex. Two vertices at x = 0 and x = 4 give centre 2 and radius 2.
    // Draw moves and scales it for each renderer.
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

void GLScenePass::SweepMeshes() {
    // erase returns the next entry, so the iterator is advanced by hand only when an entry stays.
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

// Expects the target bound, its viewport set, and colour and depth cleared. Leaves depth writes
// on, and depth test, blending and culling off, for the passes that follow.
void GLScenePass::Draw(Engine& e, const Camera& cam, int width, int height) {
    rw_ = width;
    rh_ = height;
    const Transform& t = cam.transform();
    glm::quat q = t.rotation();
    glm::vec3 forward = q * glm::vec3(0, 0, 1), up = q * glm::vec3(0, 1, 0), right = q * glm::vec3(1, 0, 0);
    // The shake slides the camera along its own right and up axes and leaves its direction alone.
    // It goes into camPos, so culling, fog and haze all see the shaken camera.
    glm::vec3 shake = e.shake().Offset(e.time.time);
    view_.camPos = t.position() + right * shake.x + up * shake.y;
    view_.camRight = right;
    view_.camUp = up;
    view_.camForward = forward;
    // Near stays above zero and far at least one unit beyond it, so the projection never divides
    // by zero.
    view_.near = std::max(cam.nearClip, 0.01f);
    view_.far = std::max(cam.farClip, view_.near + 1);
    view_.view = glm::lookAtLH(view_.camPos, view_.camPos + forward, up);
    // The NO variant gives clip depths from -1 to 1, which ExtractFrustum and SnowDepth both count
    // on.
    view_.proj = glm::perspectiveLH_NO(glm::radians(std::clamp(cam.fieldOfView, 1.0f, 179.0f)),
                                       float(rw_) / float(rh_), view_.near, view_.far);
    view_.viewProj = view_.proj * view_.view;
    ExtractFrustum(view_.viewProj, view_.frustum);
    // Reads viewProj, camPos, camForward and rh_, so it comes after all of them are set.
    FrameHaze();

    glEnable(GL_DEPTH_TEST);
    // LEQUAL rather than LESS: the sky is drawn at depth 1, the value the buffer is cleared to,
    // and would fail a strict test everywhere.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW); // left-handed: front faces wind clockwise on screen
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    mesh_.Use();
    glUniformMatrix4fv(mesh_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(view_.viewProj));
    Uniform3(mesh_, "uSunDir", glm::normalize(settings_.sunDirection));
    Uniform3(mesh_, "uSunColor", settings_.sunColor);
    Uniform3(mesh_, "uSkyAmb", settings_.skyAmbient);
    Uniform3(mesh_, "uGroundAmb", settings_.groundAmbient);
    Uniform3(mesh_, "uCamPos", view_.camPos);
    // The second value is one over the length of the fog: a start of 40 and an end of 120 give
    // 1/80 = 0.0125. The length is at least one unit, so equal settings do not divide by zero.
    glUniform2f(mesh_.Uniform("uFog"), settings_.fogStart,
                1.0f / std::max(1.0f, settings_.fogEnd - settings_.fogStart));
    Uniform3(mesh_, "uSkyTop", settings_.skyTop);
    Uniform3(mesh_, "uSkyBottom", settings_.skyBottom);
    glUniform1f(mesh_.Uniform("uInvHeight"), 1.0f / float(rh_));
    glUniform1f(mesh_.Uniform("uAlpha"), 1.0f);
    GLint uModel = mesh_.Uniform("uModel"), uNormal = mesh_.Uniform("uNormalMat"),
          uTint = mesh_.Uniform("uTint");

    transparent_.clear();
    opaque_.clear();
    blobs_.clear();
    float maxCaster = settings_.shadowMaxCasterRadius;
    // Sideways travel of the light per unit toward the snow: a direction of (0.6, 0, 0.8) gives
    // 0.75. The floor of 0.2 keeps a low sun from throwing blobs very far: (0.98, 0, 0.1) gives
    // 4.9, not 9.8.
    glm::vec2 sunSlant = glm::vec2(settings_.sunDirection) / std::max(0.2f, settings_.sunDirection.z);
    for (MeshRenderer* r : RenderRegistry::meshes()) {
        if (!r->mesh || !r->isActiveAndEnabled()) continue;
        GpuMesh* g = Upload(r->mesh);
        if (!g) continue;
        const glm::mat4& model = r->transform().localToWorld();
        glm::vec3 scale = r->transform().lossyScale();
        // The largest axis scale keeps the sphere around the whole mesh when the scale is uneven;
        // abs covers mirrored meshes.
        float maxScale = std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
        glm::vec3 center = glm::vec3(model * glm::vec4(g->center, 1));
        float radius = g->radius * maxScale;
        // Only noted here and acted on after the shadow, since a caster out of view can still
        // throw a blob into view.
        bool visible = SphereVisible(view_.frustum, center, radius);

        if (r->castShadow && radius < maxCaster) {
            glm::vec3 p = r->transform().position();
            float height = settings_.groundZ - p.z; // above the snow is -Z
            // Full strength at or below the snow, none at shadowFadeHeight: with a fade height of
            // 4, a caster 1 unit up keeps 0.75.
            float fade = 1.0f - std::clamp(height / settings_.shadowFadeHeight, 0.0f, 1.0f);
            float br = r->shadowRadius * std::max(std::abs(scale.x), std::abs(scale.y));
            // A taller caster throws its shadow farther along the sunlight.
            float tall = std::min(radius, kMaxShadowReach);
            // Both parts ride on the sun's slant. A caster of radius 1 at height 2 gives 0.35 +
            // 1.0 = 1.35, so a slant of 0.75 moves the blob about 1 unit. The cap applies to the
            // radius part alone; the height part grows until the fade ends the blob.
            glm::vec2 at = glm::vec2(p) + sunSlant * (0.35f * tall + 0.5f * std::max(height, 0.0f));
            if (fade > 0 && br > 0 && SphereVisible(view_.frustum, glm::vec3(at, settings_.groundZ), br))
                blobs_.push_back({at.x, at.y, br, settings_.shadowStrength * fade * r->tint.a});
        }
        if (!visible) {
            ++stats_.meshesCulled;
            continue;
        }
        float distance = glm::distance(center, view_.camPos);
        // Nearly solid tints take the opaque path, and those at 0.002 or below are dropped without
        // being drawn.
        if (r->tint.a < 0.999f) {
            if (r->tint.a > 0.002f) transparent_.push_back({g, model, r->tint, distance});
            continue;
        }
        opaque_.push_back({g, model, r->tint, radius, distance});
    }
    // Small things first, near before far, and the wide ground last: what they hide of the ground
    // then fails the depth test before it is shaded, which is most of a software rasteriser's work.
    std::sort(opaque_.begin(), opaque_.end(), [](const Opaque& a, const Opaque& b) {
        // When just one of the two is wide it goes second. Wide ones run from smaller to larger,
        // so radii 50, 3 and 20 are drawn as 3, 20, 50; the rest go by distance.
        bool wideA = a.radius > kWideMeshRadius, wideB = b.radius > kWideMeshRadius;
        if (wideA != wideB) return wideB;
        if (wideA) return a.radius < b.radius;
        return a.distance < b.distance;
    });
    for (const Opaque& o : opaque_) {
        // The inverse transpose keeps normals at right angles to their surfaces under uneven
        // scale, where the model matrix itself would tilt them.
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

    // Blended layers are still hidden by solid meshes but must not hide one another, so they test
    // depth without writing it. This has to follow DrawSky, which switches depth writes back on.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    DrawBlobs();
    DrawTrails();
    DrawParticles();

    if (!transparent_.empty()) {
        // Blending depends on order, so the farthest goes first, judged by the distance to each
        // mesh's centre.
        std::sort(transparent_.begin(), transparent_.end(),
                  [](const Transparent& a, const Transparent& b) { return a.depth > b.depth; });
        glEnable(GL_CULL_FACE);
        // The draws in between switched programs. Uniform values stay with their program, so the
        // camera, sun and fog set above still hold and only the per-mesh values are sent.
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
        // The value would stay in the program, which meshProgram() hands out, so it goes back to
        // solid.
        glUniform1f(mesh_.Uniform("uAlpha"), 1.0f);
        glDisable(GL_CULL_FACE);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

// Also runs in frames without a camera, so it takes the height as an argument and reads nothing
// from view_ or rh_.
void GLScenePass::DrawSky(int targetHeight) {
    sky_.Use();
    Uniform3(sky_, "uSkyTop", settings_.skyTop);
    Uniform3(sky_, "uSkyBottom", settings_.skyBottom);
    glUniform1f(sky_.Uniform("uInvHeight"), 1.0f / float(std::max(targetHeight, 1)));
    glUniform1f(sky_.Uniform("uClipZ"), 1.0f);
    // Draw calls this with culling on and the frame without a camera may not, so the state found
    // is put back. Depth writes are always left on.
    bool culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    glDepthMask(GL_TRUE);
    if (culling) glEnable(GL_CULL_FACE);
}

void GLScenePass::DrawBlobs() {
    if (blobs_.empty()) return;
    // glBufferSubData cannot enlarge a buffer, so room is made before the upload.
    EnsureCapacity(blobVbo_, blobCapacity_, blobs_.size() * sizeof(glm::vec4));
    glBindBuffer(GL_ARRAY_BUFFER, blobVbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(blobs_.size() * sizeof(glm::vec4)), blobs_.data());
    blob_.Use();
    glUniformMatrix4fv(blob_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(view_.viewProj));
    // Up is -Z, so subtracting the lift raises the blobs off the snow and keeps them from
    // flickering against it.
    glUniform1f(blob_.Uniform("uZ"), settings_.groundZ - kBlobLift);
    Uniform3(blob_, "uColor", settings_.shadowColor);
    glBindVertexArray(blobVao_);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(blobs_.size()));
    ++stats_.drawCalls;
}

void GLScenePass::DrawTrails() {
    const auto& trails = RenderRegistry::trails();
    if (trails.empty()) return;
    trail_.Use();
    glUniformMatrix4fv(trail_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(view_.viewProj));
    Uniform3(trail_, "uCamPos", view_.camPos);
    glUniform2f(trail_.Uniform("uFog"), settings_.fogStart,
                1.0f / std::max(1.0f, settings_.fogEnd - settings_.fogStart));
    Uniform3(trail_, "uSkyTop", settings_.skyTop);
    Uniform3(trail_, "uSkyBottom", settings_.skyBottom);
    glUniform1f(trail_.Uniform("uInvHeight"), 1.0f / float(rh_));
    GLint uColor = trail_.Uniform("uColor");
    glBindVertexArray(trailVao_);
    for (TrailRenderer* tr : trails) {
        // A ribbon needs a direction, and so at least two points.
        if (!tr->isActiveAndEnabled() || tr->count() < 2) continue;
        size_t n = tr->count();
        trailVerts_.clear();
        for (size_t i = 0; i < n; ++i) {
            const TrailRenderer::Point& p = tr->point(i);
            // The direction at a point runs from its previous to its next neighbour, which smooths
            // the corners: with (0,0), (0,1), (1,1) the middle point faces diagonally. An end
            // point stands in for its missing neighbour.
            glm::vec2 a = glm::vec2(tr->point(i > 0 ? i - 1 : i).position);
            glm::vec2 b = glm::vec2(tr->point(i + 1 < n ? i + 1 : i).position);
            glm::vec2 dir = b - a;
            float len = glm::length(dir);
            // Points that coincide have no direction; a fixed one avoids dividing by zero.
            dir = len > 1e-5f ? dir / len : glm::vec2(0, 1);
            // The direction turned a quarter turn, half the width long: (0, 1) with width 0.2
            // gives (-0.1, 0).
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
        // All trails share one buffer, refilled before each draw. GL keeps commands in order, so
        // an earlier draw still sees its own points.
        EnsureCapacity(trailVbo_, trailCapacity_, bytes);
        glBindBuffer(GL_ARRAY_BUFFER, trailVbo_);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), trailVerts_.data());
        glUniform4f(uColor, tr->color.r, tr->color.g, tr->color.b, tr->color.a);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(n * 2));
        ++stats_.drawCalls;
    }
}

void GLScenePass::DrawParticles() {
    particles_.clear();
    for (ParticleSystem* ps : RenderRegistry::particles()) {
        if (!ps->isActiveAndEnabled() || ps->aliveCount() == 0) continue;
        const auto& pool = ps->particles();
        for (size_t i = 0; i < ps->aliveCount() && i < pool.size(); ++i) {
            const ParticleSystem::Particle& p = pool[i];
            // The share of its life a particle has used. One with no lifetime counts as finished,
            // which makes its alpha zero and avoids the division.
            float t = p.life > 0 ? std::clamp(p.age / p.life, 0.0f, 1.0f) : 1.0f;
            // At half its life a particle of size 0.1 gets a radius of 0.1 * 1.6 * 1.7 = 0.272.
            // Culling uses this grown radius.
            float size = p.size * kParticleScale * (1.0f + kParticleGrowth * t);
            if (!SphereVisible(view_.frustum, p.position, size)) continue;
            particles_.push_back(glm::vec4(p.position, size));
            particles_.push_back(glm::vec4(glm::vec3(ps->color), ps->color.a * (1.0f - t)));
        }
    }
    if (particles_.empty()) return;
    size_t count = particles_.size() / 2;
    // Counts the particles that passed the frustum test, not all that are alive.
    stats_.particles = int(count);
    EnsureCapacity(particleVbo_, particleCapacity_, particles_.size() * sizeof(glm::vec4));
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(particles_.size() * sizeof(glm::vec4)), particles_.data());
    particle_.Use();
    glUniformMatrix4fv(particle_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(view_.viewProj));
    Uniform3(particle_, "uRight", view_.camRight);
    Uniform3(particle_, "uUp", view_.camUp);
    // Toward the sun, in the camera's screen axes.
    glm::vec3 toSun = -glm::normalize(settings_.sunDirection);
    glm::vec2 light(glm::dot(toSun, view_.camRight), glm::dot(toSun, view_.camUp));
    // With the sun straight ahead or behind, the direction on screen shrinks to nothing and cannot
    // be normalised, so light from the upper left is used.
    light = glm::length(light) > 1e-4f ? glm::normalize(light) : glm::vec2(-0.7f, 0.7f);
    glUniform2f(particle_.Uniform("uLight"), light.x, light.y);
    glBindVertexArray(particleVao_);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(count));
    ++stats_.drawCalls;
}

// Returns the distance along the camera's forward axis, not along the ray, at which the picture
// row ndcY (-1 bottom, 1 top) sees the snow. Draw must have set viewProj, camPos and camForward.
float GLScenePass::SnowDepth(float ndcY) const {
    // The snow is a plane toward +Z and the camera never rolls, so a row of the picture sees it at
    // one distance; a row that meets it beyond the far plane, or never, sees sky.
    glm::mat4 invViewProj = glm::inverse(view_.viewProj);
    // The row's middle column, taken back to world space on the near plane (-1) and the far plane
    // (1). Dividing by w undoes the perspective.
    glm::vec4 a = invViewProj * glm::vec4(0, ndcY, -1, 1), b = invViewProj * glm::vec4(0, ndcY, 1, 1);
    glm::vec3 from = glm::vec3(a) / a.w, dir = glm::vec3(b) / b.w - from;
    // t runs from 0 at the near plane to 1 at the far plane: from z = -5 with dir.z = 20 and the
    // snow at 0 it is 0.25. A ray that does not head toward the snow takes the far plane.
    float t = dir.z > 1e-6f ? (settings_.groundZ - from.z) / dir.z : 1.0f;
    return glm::dot(from + dir * std::clamp(t, 0.0f, 1.0f) - view_.camPos, view_.camForward);
}

void GLScenePass::FrameHaze() {
    // The snow seen at the haze's row and beyond softens, most at the top edge; whatever stands on
    // nearer snow is nearer still, so no row below the haze's has anything to soften.
    const float from = std::clamp(settings_.hazeFromHeight, 0.0f, 1.0f);
    // Maps a height of 0..1 in the picture to -1..1: 0.5 becomes 0, the middle row.
    view_.hazeNear = SnowDepth(2.0f * from - 1.0f);
    // At least one unit past the start, so the span stays positive even when both rows see the far
    // plane.
    view_.hazeFar = std::max(SnowDepth(1.0f), view_.hazeNear + kMinHazeSpan);
    // Rounded down and one row lower, so the edge row is not missed: 0.5 of 720 rows gives 359.
    // The clamp turns the -1 of a zero height into 0.
    view_.hazeRow = std::clamp(int(std::floor(from * float(rh_))) - 1, 0, rh_);
}

} // namespace sl
