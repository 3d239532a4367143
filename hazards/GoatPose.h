#pragma once
// The look of a goat: its body (model and hit volume) stands upright on the snow facing the way the
// goat heads, and bobs while it trots or charges.
#include "engine/core/Component.h"

#include <glm/glm.hpp>

namespace sl {

class GoatController;

class GoatPose : public Component {
  public:
    static constexpr float kBob = 0.09f;           // units
    static constexpr float kStridesPerUnit = 4.0f; // radians of the stride per unit moved

    GoatController* goat = nullptr;
    Transform* model = nullptr;

    unsigned framePhases() const override { return kLateUpdate; }
    void Start() override;
    void LateUpdate() override;

  private:
    void Face();
    uint64_t seenVersion_ = 0;
    glm::vec3 last_{0};
    float stride_ = 0;
};

} // namespace sl
