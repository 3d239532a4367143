#pragma once
// The look of the yeti: it stands upright facing the way it runs (its right axis, toward the skier),
// bounces while it runs and leaps in an arc from the take-off to the landing.
#include "engine/core/Component.h"

#include <glm/glm.hpp>

namespace sl {

class Animator;
class Yeti;

class YetiPose : public Component {
  public:
    static constexpr float kJumpHeight = 3.2f;      // units above the snow at the top of the leap
    static constexpr float kRunBounce = 0.22f;      // units
    static constexpr float kStridesPerUnit = 0.55f; // radians of the stride per unit run

    Yeti* yeti = nullptr;
    Animator* anim = nullptr;
    Transform* body = nullptr; // the model and its hit volume

    unsigned framePhases() const override { return kLateUpdate; }
    void LateUpdate() override;
    float height() const { return height_; }

  private:
    float stride_ = 0;
    float height_ = 0;
    glm::vec3 last_{0};
};

} // namespace sl
