/*
 * Live particles fill the first alive_ entries of one pool, and the rest are spare slots. Emit
 * claims slots at the end of that range, for Play's burst or Update's steady flow. Update ages and
 * moves the live ones whether or not the system still plays, so Stop ends the flow but lets what
 * flies finish.
 */
#include "engine/fx/ParticleSystem.h"

#include "engine/core/Engine.h"

namespace sl {

void ParticleSystem::Trace(const char* op) {
    if (Engine* e = Engine::Current(); e && e->trace.on())
        e->trace.Begin("fx").Str("object", gameObject().name()).Str("op", op).End();
}

void ParticleSystem::Awake() {
    pool_.resize(capacity);
}

void ParticleSystem::SetCapacity(size_t n) {
    capacity = n;
    pool_.resize(capacity);
}

void ParticleSystem::Play() {
    Trace("play");
    playing_ = true;
    // The burst goes out even with the emission switch off; only the flow in Update obeys it.
    if (burst > 0) Emit(burst);
}

void ParticleSystem::Stop() {
    Trace("stop");
    playing_ = false;
}

void ParticleSystem::SetEmission(bool on) {
    if (on == emitting_) return;
    emitting_ = on;
    Trace(on ? "emit-on" : "emit-off");
}

void ParticleSystem::Emit(int n) {
    if (pool_.size() != capacity) pool_.resize(capacity);
    // Effects use their own generator so that how many particles fly never changes the game's numbers.
    static thread_local uint32_t seed = 12345;
    auto rnd = [] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    glm::vec3 origin = transform().position();
    glm::quat q = transform().rotation();
    // A full pool drops the rest of the request.
    for (int i = 0; i < n && alive_ < pool_.size(); ++i) {
        Particle& p = pool_[alive_++];
        p.position = origin;
        glm::vec3 dir(rnd() * spread, rnd() * spread, -1.0f);
        p.velocity = q * (dir * speed);
        p.age = 0;
        p.life = lifetime * (0.7f + 0.3f * (rnd() * 0.5f + 0.5f));
        p.size = size * (0.6f + 0.4f * (rnd() * 0.5f + 0.5f));
    }
}

void ParticleSystem::Update() {
    float dt = float(Engine::Get().time.deltaTime);
    if (playing_ && emitting_ && loop && rate > 0) {
        // Fractions carry over: 40 a second at 1/60 s adds about 0.67, so the first step emits
        // none and the second emits one, keeping 0.33.
        carry_ += rate * dt;
        int n = int(carry_);
        carry_ -= float(n);
        if (n > 0) Emit(n);
    }
    for (size_t i = 0; i < alive_;) {
        Particle& p = pool_[i];
        p.age += dt;
        if (p.age >= p.life) {
            // The last live particle fills the gap, and i stays put so that it is aged this step
            // too.
            p = pool_[--alive_];
            continue;
        }
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        ++i;
    }
}

} // namespace sl
