#pragma once
// The ski trail: a ribbon of points left behind the object while emitting, fading with age. Points
// live in a fixed ring buffer.
#include "engine/core/Component.h"
#include "engine/render/RenderRegistry.h"

#include <glm/glm.hpp>
#include <vector>

namespace sl {

class TrailRenderer : public Component {
  public:
    unsigned framePhases() const override { return kLateUpdate; }
    struct Point {
        glm::vec3 position;
        float age;
    };
    float lifetime = 2.5f;    // seconds a point stays
    float minSpacing = 0.25f; // units between points
    float width = 0.35f;      // units
    glm::vec4 color{0.78f, 0.84f, 0.92f, 0.8f};
    static constexpr size_t kCapacity = 256;

    bool emitting() const { return emitting_; }
    void SetEmitting(bool on);
    void Clear() { count_ = 0; }
    void Awake() override;
    void LateUpdate() override;
    // Visible to the renderer while enabled.
    void OnEnable() override { RenderRegistry::Add(this); }
    void OnDisable() override { RenderRegistry::Remove(this); }
    void OnDestroy() override { RenderRegistry::Remove(this); }
    size_t count() const { return count_; }
    // i = 0 is the oldest point.
    const Point& point(size_t i) const { return ring_[(head_ + kCapacity - count_ + i) % kCapacity]; }

  private:
    std::vector<Point> ring_;
    size_t head_ = 0, count_ = 0;
    bool emitting_ = false;
};

} // namespace sl
