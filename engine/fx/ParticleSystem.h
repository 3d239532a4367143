#pragma once
// A particle system: play, stop, and an emission switch. The simulation is a fixed pool of particles
// (no allocation while running); the renderer draws them as small billboards.
#include "engine/core/Component.h"
#include "engine/render/RenderRegistry.h"

#include <glm/glm.hpp>
#include <vector>

namespace sl {

class ParticleSystem : public Component {
  public:
    unsigned framePhases() const override { return kUpdate; }
    struct Particle {
        glm::vec3 position, velocity;
        float age = 0, life = 0, size = 0;
    };
    // Tuning, set by whoever builds the effect.
    float rate = 40;                // particles per second while emitting
    int burst = 0;                  // particles released at once on Play
    float lifetime = 0.8f;          // seconds
    float speed = 2.0f;             // units per second along local -Z (the emitter's back) plus spread
    float spread = 0.6f;            // random sideways fraction of the speed
    float size = 0.25f;             // units
    glm::vec3 gravity{0, 0, -1.5f}; // pulls spray up off the snow (toward -Z)
    glm::vec4 color{1, 1, 1, 0.9f};
    size_t capacity = 128; // particles alive at once; set it with SetCapacity once built
    bool loop = true;      // keeps emitting at `rate` while playing and emitting

    // Sizes the particle pool at once, so a system built inactive has it before it first plays.
    void SetCapacity(size_t n);
    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    void SetEmission(bool on);
    bool emissionEnabled() const { return emitting_; }

    void Awake() override;
    void Update() override;
    // Visible to the renderer while enabled.
    void OnEnable() override { RenderRegistry::Add(this); }
    void OnDisable() override { RenderRegistry::Remove(this); }
    void OnDestroy() override { RenderRegistry::Remove(this); }
    const std::vector<Particle>& particles() const { return pool_; }
    size_t aliveCount() const { return alive_; }

  private:
    void Emit(int n);
    void Trace(const char* op);
    std::vector<Particle> pool_;
    size_t alive_ = 0;
    bool playing_ = false;
    bool emitting_ = true;
    float carry_ = 0;
};

} // namespace sl
