#pragma once
// Keeps the terrain beyond the course edges level with the camera as the course descends: only the
// camera's Y is followed, X and Z stay at the start offset.
#include "engine/core/Component.h"

#include <glm/glm.hpp>

namespace sl {

class GameObject;

class MoveTerrainWithCamera : public Component {
  public:
    // After the camera has moved in its own after-update step, so the terrain never lags a frame.
    unsigned framePhases() const override { return kLateUpdate; }
    int executionOrder() const override { return 100; }

    GameObject* cam = nullptr; // scene
    glm::vec3 offset{0};

    void Start() override;
    void LateUpdate() override;
};

} // namespace sl
