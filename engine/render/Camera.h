#pragma once
// A camera: vertical field of view, clip planes and whether it renders a depth texture. The renderer
// draws from the main camera; it looks along its object's forward (+Z) with up +Y.
#include "engine/core/Component.h"

namespace sl {

class Camera : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    enum class DepthTextureMode { None, Depth };
    float fieldOfView = 60; // degrees, vertical
    float nearClip = 0.3f;  // units
    float farClip = 200.0f; // units
    bool isMain = true;
    DepthTextureMode depthTextureMode = DepthTextureMode::None;
    // The enabled main camera of the active scene (then of the persistent scene), or null.
    static Camera* main();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

// The post-processing profile shared by the scene's volume: the depth-of-field effect.
struct PostProfile {
    bool volumeEnabled = false;
    float focusDistance = 10; // units from the camera
    float aperture = 5.6f;
    float focalLength = 50; // millimetres
};

} // namespace sl
