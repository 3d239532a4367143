/*
 * Ages the stored points each LateUpdate, drops the expired ones and, while emitting, adds the
 * current position once it is far enough from the newest point.
 */
#include "engine/fx/TrailRenderer.h"

#include "engine/core/Engine.h"

namespace sl {

void TrailRenderer::Awake() {
    ring_.resize(kCapacity);
}

void TrailRenderer::SetEmitting(bool on) {
    if (on == emitting_) return;
    emitting_ = on;
    if (Engine* e = Engine::Current(); e && e->trace.on())
        e->trace.Begin("fx").Str("object", gameObject().name()).Str("op", on ? "emit-on" : "emit-off").End();
}

void TrailRenderer::LateUpdate() {
    float dt = float(Engine::Get().time.deltaTime);
    for (size_t i = 0; i < count_; ++i)
        ring_[(head_ + kCapacity - count_ + i) % kCapacity].age += dt;
    // Points are stored in age order, so this can stop at the first one still young enough.
    while (count_ > 0 && point(0).age > lifetime)
        --count_;
    if (!emitting_) return;
    glm::vec3 p = transform().position();
    if (count_ > 0) {
        const Point& last = ring_[(head_ + kCapacity - 1) % kCapacity];
        if (glm::distance(last.position, p) < minSpacing) return;
    }
    // When the ring is full, head_ is the oldest point's slot, so the new point replaces it.
    ring_[head_] = {p, 0};
    head_ = (head_ + 1) % kCapacity;
    if (count_ < kCapacity) ++count_;
}

} // namespace sl
