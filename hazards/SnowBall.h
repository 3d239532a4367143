#pragma once
// One of the yeti's snowballs: rolls along its own up axis with a negative speed (the set-up points
// that axis up the slope), gathering speed every frame, while its holder is shown.
#include "engine/core/Component.h"

#include <glm/glm.hpp>

namespace sl {

class ParticleSystem;

class SnowBall : public Component {
  public:
    static constexpr float kStartSpeed = -11.0f;     // units per second along the own up axis
    static constexpr float kSpeedUpPerFrame = 0.07f; // units per second, taken each frame (60 fps)
    static constexpr float kSpinDegreesPerSecond = -350.0f;

    Transform* ball = nullptr;       // scene: the visible ball, spun while rolling
    ParticleSystem* trail = nullptr; // scene (may be absent): snow thrown up behind the rolling ball
    float speed = kStartSpeed;
    glm::vec3 startPos{0};

    unsigned framePhases() const override { return kUpdate; }
    void Awake() override;
    void Update() override;
    // The trail flies while the ball is out (its holder shown).
    void OnEnable() override;
    void OnDisable() override;
    // Back to the start place with the start speed.
    void Reset();
    // Takes the start place now, if it has not been taken yet; a reset before the ball first runs
    // must not move it to the origin.
    void RecordStart();

  private:
    bool recorded_ = false;
};

} // namespace sl
