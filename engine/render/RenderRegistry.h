#pragma once
// The drawables the renderer visits each frame: mesh renderers, particle systems and trails register
// while they are enabled in an active object, so a frame never walks the whole scene to find them.
#include <vector>

namespace sl {

class MeshRenderer;
class ParticleSystem;
class TrailRenderer;

class RenderRegistry {
  public:
    static void Add(MeshRenderer* r) { Add(meshes_, r); }
    static void Remove(MeshRenderer* r) { Remove(meshes_, r); }
    static void Add(ParticleSystem* p) { Add(particles_, p); }
    static void Remove(ParticleSystem* p) { Remove(particles_, p); }
    static void Add(TrailRenderer* t) { Add(trails_, t); }
    static void Remove(TrailRenderer* t) { Remove(trails_, t); }

    static const std::vector<MeshRenderer*>& meshes() { return meshes_; }
    static const std::vector<ParticleSystem*>& particles() { return particles_; }
    static const std::vector<TrailRenderer*>& trails() { return trails_; }

  private:
    // Room for every drawable a long run shows at once, so enabling one in play allocates nothing.
    static constexpr size_t kReserve = 4096;
    template <typename T> static void Add(std::vector<T*>& v, T* p) {
        if (v.capacity() == 0) v.reserve(kReserve);
        for (T* q : v)
            if (q == p) return;
        v.push_back(p);
    }
    // Order does not matter to the renderer, so removal swaps with the last entry.
    template <typename T> static void Remove(std::vector<T*>& v, T* p) {
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == p) {
                v[i] = v.back();
                v.pop_back();
                return;
            }
    }
    static inline thread_local std::vector<MeshRenderer*> meshes_;
    static inline thread_local std::vector<ParticleSystem*> particles_;
    static inline thread_local std::vector<TrailRenderer*> trails_;
};

} // namespace sl
