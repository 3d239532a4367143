#pragma once
// The avalanche of an avalanche wave: the alarm with its cracks, the body that races down the course
// and speeds up every frame, and the return to rest 8.5 s after the start (or at once on a respawn).
// The body moves along its own up axis, which the set-up points down the course.
#include "engine/core/Component.h"
#include "game/GameState.h"

#include <glm/glm.hpp>

namespace sl {

class GameObject;
class ParticleSystem;

class AvalancheController : public Component {
  public:
    static constexpr float kRestSpeed = 13.0f;       // units per second
    static constexpr float kSpeedUpPerFrame = 0.07f; // units per second, added each frame (60 fps)
    static constexpr int kLateralMin = -4;           // units: lowest lateral offset drawn
    static constexpr int kLateralEnd = 4;            // units: upper end of the draw, never drawn
    static constexpr double kSecondCrackDelay = 0.5; // seconds after the first cracks
    static constexpr double kThirdCrackDelay = 0.4;  // seconds after the second crack
    static constexpr double kSpeedUpDelay = 1.2;     // seconds after the third crack
    static constexpr double kAvalancheSeconds = 8.5; // from the start to the return to rest
    static constexpr int kCrackVibrateMs = 400;
    static constexpr float kShakePosition = 0.1f, kShakeRotation = 0.3f, kShakeFrequency = 70.0f;
    static constexpr int kShakeBounces = 150;

    // Fields in their declaration order; the object references are the scene's.
    GameObject* AvalancheObj = nullptr;
    bool acivated = false;
    GameObject* Crack_1 = nullptr;
    GameObject* Crack_2 = nullptr;
    GameObject* Crack_3 = nullptr;
    GameObject* Crack_4 = nullptr;
    float speed = kRestSpeed;
    bool increaseSpeed = false;
    glm::vec3 startPosition{0};
    // The snow thrown up in front of the moving body (scene; may be absent).
    ParticleSystem* spray = nullptr;

    unsigned framePhases() const override { return kUpdate; }
    void Awake() override;
    void Start() override;
    void Update() override;

    void activateAvalanche();
    void setXPosition();
    void ResetAvlalanche();

  private:
    void OnStateChanged(GameState s);
    void HideAll();
    // A continue ends the attack that ended the run: the set-up goes back to where it waits until the
    // spawner brings it onto the course again, so the skier cannot ride into its trigger once more.
    void StandDown();
    Routine cracks();
    Routine resetPosition();

    glm::vec3 restPosition_{0}; // where the set-up waits off the course
    bool started_ = false;      // set off since the spawner last placed the set-up
    float startedAtY_ = 0;
};

} // namespace sl
