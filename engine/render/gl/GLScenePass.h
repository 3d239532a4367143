#pragma once
// The scene pass: draws the main camera's view into the bound offscreen target. Opaque meshes
// (flat-shaded, sun and sky ambient, distance fog), small and near first, the sky gradient behind
// them, blob shadows, ski trails, particles, then see-through meshes far to near. It keeps the
// meshes' GPU copies (uploaded once per version, swept once nobody holds them) and the frame's view,
// which the post effects read after it.
#include "engine/render/RenderSettings.h"
#include "engine/render/gl/GL.h"
#include "engine/render/gl/GLRenderStats.h"
#include "engine/render/gl/GLShader.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sl {

class Camera;
class Engine;
struct Mesh;

class GLScenePass {
  public:
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
        uint64_t version = 0;
        glm::vec3 center{0};
        float radius = 0;
        std::weak_ptr<const Mesh> source;
    };
    // The camera of the last frame that had one, and the far haze it sees.
    struct View {
        glm::mat4 view{1}, proj{1}, viewProj{1};
        glm::vec3 camPos{0}, camRight{1, 0, 0}, camUp{0, 1, 0}, camForward{0, 0, 1};
        float near = 0.3f, far = 200;
        float hazeNear = 1e9f, hazeFar = 2e9f; // units: where the far haze starts and is most
        int hazeRow = 0;                       // the first row of the scene it reaches
        glm::vec4 frustum[6];
    };

    GLScenePass(const RenderSettings& settings, GLRenderStats& stats);
    ~GLScenePass();
    GLScenePass(const GLScenePass&) = delete;
    GLScenePass& operator=(const GLScenePass&) = delete;

    bool Build(std::string& error);
    // The buffers the pass streams into; needs the GL context.
    void Init();
    // Once a frame: now and then frees the buffers of meshes nobody holds any more.
    void Sweep();
    // The scene seen by `cam`, into the bound target of `width` x `height` pixels.
    void Draw(Engine& e, const Camera& cam, int width, int height);
    // The sky gradient over the bound viewport, at the far plane.
    void DrawSky(int targetHeight);
    // The mesh's GPU copy, uploaded when new or changed; null for an empty mesh.
    GpuMesh* Upload(const std::shared_ptr<const Mesh>& mesh);

    const View& view() const { return view_; }
    const GLShader& meshProgram() const { return mesh_; }
    GLuint emptyVao() const { return emptyVao_; } // for full-screen triangles

  private:
    void DrawBlobs();
    void DrawTrails();
    void DrawParticles();
    float SnowDepth(float ndcY) const;
    void FrameHaze();
    void SweepMeshes();

    const RenderSettings& settings_;
    GLRenderStats& stats_;
    GLShader mesh_, sky_, blob_, trail_, particle_;
    GLuint emptyVao_ = 0;
    GLuint quadVbo_ = 0; // a unit quad (-1..1) for instanced billboards
    GLuint blobVao_ = 0, blobVbo_ = 0;
    GLuint trailVao_ = 0, trailVbo_ = 0;
    GLuint particleVao_ = 0, particleVbo_ = 0;
    size_t blobCapacity_ = 0, trailCapacity_ = 0, particleCapacity_ = 0;
    std::unordered_map<uint64_t, GpuMesh> meshes_;
    int64_t framesSinceSweep_ = 0;
    int rw_ = 1, rh_ = 1; // the target drawn into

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

    View view_;
};

} // namespace sl
