#pragma once
// Keeps a scene object with the skier: during a run at a fixed offset and with the skier's rotation;
// after a crash it closes in on the skier and then takes a fixed attitude.
#include "engine/core/Component.h"

#include <glm/glm.hpp>

namespace sl {

class GameObject;

class FollowSkier : public Component {
  public:
    unsigned framePhases() const override { return kLateUpdate; }

    static constexpr float kCrashApproachSpeed = 5.0f;              // units per second
    static constexpr glm::vec3 kCrashAttitude{-100.0f, 0.0f, 0.0f}; // Euler degrees

    GameObject* player = nullptr; // scene
    glm::vec3 offset{0};
    bool gameHasStarted = false;
    bool followPlayerRotation = false;
    float fallDistance = 1.0f; // scene: units

    void Start() override;
    void LateUpdate() override;

  private:
    Routine SetFollowPlayerRotation();
};

} // namespace sl
