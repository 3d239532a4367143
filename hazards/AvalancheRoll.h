#pragma once
// The look of the moving avalanche: its front drum of snow rolls with the body's speed and the spray
// in front of it flies while the body is shown.
#include "engine/core/Component.h"

#include <array>

namespace sl {

class AvalancheController;
class ParticleSystem;

class AvalancheRoll : public Component {
  public:
    static constexpr int kSprays = 4;

    AvalancheController* source = nullptr;
    Transform* drum = nullptr;
    float drumRadius = 1.6f; // units
    std::array<ParticleSystem*, kSprays> sprays{};

    unsigned framePhases() const override { return kLateUpdate; }
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
};

} // namespace sl
