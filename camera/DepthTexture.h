#pragma once
// Makes the camera on its object render a depth texture, for effects that sample the scene's depth.
#include "engine/core/Component.h"

namespace sl {

class Camera;

class DepthTexture : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    Camera* cam = nullptr;
    void Start() override;
};

} // namespace sl
