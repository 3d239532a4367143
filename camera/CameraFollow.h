#pragma once
// The play scene's camera: follows the skier at a fixed offset, eases its field of view and height
// toward the targets a run sets, blurs the world behind the game-over panel and hands whatever passes
// its trigger volume back to the object pool.
#include "engine/core/Component.h"

#include <glm/glm.hpp>

namespace sl {

class Camera;
class Collider;
class GameObject;
class PostVolume;

class CameraFollow : public Component {
  public:
    unsigned framePhases() const override { return kLateUpdate; }

    // Easing stops once a value is this close to its target (degrees for the field of view, units
    // for the height).
    static constexpr float kEaseDeadBand = 0.5f;
    static constexpr float kFocusSharp = 4.0f;       // units: focus distance with no blur
    static constexpr float kFocusBlurred = 0.1f;     // units: focus distance fully blurred
    static constexpr float kHazardYOffset = -14;     // units: height target while a hazard attacks
    static constexpr float kStartFOV = 32;           // degrees: start-screen framing
    static constexpr float kStartYOffset = -13;      // units: start-screen height target
    static constexpr float kStartSmoothTime = 1.8f;  // seconds
    static constexpr double kRewindResetDelay = 2.0; // seconds from blur-out to the reset

    GameObject* player = nullptr;
    glm::vec3 offset{0};
    float desiredFOV = 0;
    float desiredYOffset = 0;
    float startYOffset = 0;
    float currentYOffset = 0;
    Camera* mainCamera = nullptr;
    float velocity = 0;
    float velocity2 = 0;
    float smoothTime = 1.75f;
    PostVolume* ppVolume = nullptr;
    bool startLerpBlur = false;
    float timeElapsedBlur = 0;
    float blurLerpDuration = 1; // seconds
    float lerpValue = 4;
    bool startLerpRewindBlur = false;

    void setDesiredFOV(float newFOV, float smooth);
    void setOffsetYDesired();
    void setOffsetYCustom(float yOffset);
    void resetOffsetY();
    void setUIBlur();
    void rewindUIBlur();
    void resetUIBlur();
    void testBlur();

    void Start() override;
    void LateUpdate() override;
    void OnTriggerEnter(Collider& other) override;

    // The critically damped ease toward `target` with no speed limit; `rate` carries the state.
    static float SmoothDamp(float current, float target, float& rate, float smooth, float dt);

  private:
    Routine resetBlurAfterRespawn();
    void SetFocus(float distance);
    void TraceIfChanged();

    // Last traced values, so the trace carries only changes.
    float tracedFov_ = -1;
    float tracedOffsetY_ = 0;
    float tracedFocus_ = -1;
    int tracedVolume_ = -1;
};

} // namespace sl
