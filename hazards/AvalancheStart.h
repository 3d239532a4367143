#pragma once
// The avalanche's start trigger: a skier riding through it during play sets the avalanche off and
// widens the follow camera's view for 5.5 s. It fires on every entry, a second one included.
#include "engine/core/Component.h"

namespace sl {

class AvalancheController;
class CameraFollow;

class AvalancheStart : public Component {
  public:
    static constexpr float kAlarmFOV = 61.0f;        // degrees
    static constexpr float kNormalFOV = 50.0f;       // degrees
    static constexpr float kFOVSmoothTime = 1.75f;   // seconds
    static constexpr double kCameraResetDelay = 5.5; // seconds after the entry

    AvalancheController* avalancheScript = nullptr; // scene
    CameraFollow* cameraController = nullptr;       // scene

    unsigned framePhases() const override { return 0; }
    void OnTriggerEnter(Collider& other) override;

  private:
    Routine resetCamera();
};

} // namespace sl
