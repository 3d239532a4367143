#pragma once
// The yeti of a yeti wave. A skier riding into its trigger during play sets it running after the skier
// across the slope; within 5 units it jumps, once per attack, and 0.87 s later it lands: the snow
// cracks in three stages and three snowballs start rolling 8 units up the slope from it. 10.5 s after
// the landing (or at once on a respawn) the whole set-up is back at rest.
#include "engine/core/Component.h"
#include "game/GameState.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace sl {

class Animator;
class CameraFollow;
class GameObject;
class ParticleSystem;
class SnowBall;

class Yeti : public Component {
  public:
    static constexpr float kChaseSpeed = 15.0f;       // units per second
    static constexpr float kJumpDistance = 5.0f;      // units: the jump starts below this distance
    static constexpr double kJumpSeconds = 0.87;      // from the take-off to the landing
    static constexpr float kCrackUphill = 4.0f;       // units up the slope from the landed yeti
    static constexpr float kSnowBallsUphill = 8.0f;   // units up the slope from the landed yeti
    static constexpr double kSecondCrackDelay = 0.5;  // seconds
    static constexpr double kThirdCrackDelay = 0.4;   // seconds
    static constexpr double kRestAfterLanding = 10.5; // seconds
    static constexpr double kCameraResetDelay = 8.5;  // seconds after the entry
    static constexpr double kGruntDelay = 1.5;        // seconds after the entry
    static constexpr double kHelpVoiceDelay = 1.5;    // seconds after the entry
    static constexpr float kAlarmFOV = 61.0f;         // degrees
    static constexpr float kNormalFOV = 50.0f;        // degrees
    static constexpr float kFOVSmoothTime = 1.75f;    // seconds
    static constexpr int kLandingVibrateMs = 400;
    static constexpr float kShakePosition = 0.05f, kShakeRotation = 0.05f, kShakeFrequency = 70.0f;
    static constexpr int kShakeBounces = 15;
    static constexpr size_t kRoutinesAtOnce = 6; // the chase's three timers, the jump and its two

    Yeti() { ReserveRoutines(kRoutinesAtOnce); }

    // Fields in their declaration order; the references are the scene's.
    GameObject* YetiObj = nullptr;
    Transform* target = nullptr;
    GameObject* crackHolder = nullptr;
    GameObject* snowBallHolder = nullptr;
    Animator* anim = nullptr;
    ParticleSystem* snowPieces = nullptr;
    GameObject* Crack_1 = nullptr;
    GameObject* Crack_2 = nullptr;
    GameObject* Crack_3 = nullptr;
    bool run = false;
    bool haveJumped = false;
    float distanceToTarget = 0;
    float speed = kChaseSpeed;
    GameObject* snowBall_1 = nullptr;
    GameObject* snowBall_2 = nullptr;
    GameObject* snowBall_3 = nullptr;
    Transform* body_2 = nullptr;
    Transform* body_3 = nullptr;
    glm::vec3 startBody_2_pos{0};
    glm::vec3 startBody_3_pos{0};
    glm::quat startRotationBody_2{1, 0, 0, 0};
    glm::quat startRotationBody_3{1, 0, 0, 0};
    CameraFollow* cameraController = nullptr;
    // The set-up's root, which the spawner moves onto the course (scene; may be absent).
    Transform* setUp = nullptr;

    unsigned framePhases() const override { return kUpdate; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;

    void resetJeti();

  private:
    void OnStateChanged(GameState s);
    void RestAll(bool checkExistence);
    // A continue ends the attack that ended the run: the yeti and its snowballs leave, and the set-up
    // goes back to where it waits until the spawner brings it onto the course again.
    void StandDown();
    SnowBall* Ball(GameObject* o) const;
    Routine YetiJump();
    Routine cracks();
    Routine reset();
    Routine resetCamera();
    Routine fireGrunt();
    Routine helpVoice();

    glm::vec3 restPosition_{0}; // where the set-up waits off the course
    bool started_ = false;      // charged since the spawner last placed the set-up
    float startedAtY_ = 0;
};

} // namespace sl
