#pragma once
// The skier. Contents, in the order of a frame:
//   input and steering   touches (screen half) and the space key (alternating) turn between two
//                        carving directions; speed and turn steps are per frame, tuned to 60 fps
//   ground check         a ray into the snow; no ground ends the run with an edge slip and a slide
//   contacts             segment triggers, obstacles, trees, the avalanche, goats, edges, finish, gems
//   run end and respawn  the run's end handed to its Progress (best, gems, score), the glide back
//   distance and cues    whole meters, distance messages, the voice lines
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/input/Input.h"
#include "game/GameState.h"
#include "game/Progress.h"
#include "skier/StartTouches.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <string>

namespace sl {

class Animator;
class AudioManager;
class CameraFollow;
class Collider;
class GameObject;
class ParticleSystem;
class Rigidbody;
class Text;
class TrailRenderer;
class Transform;

class Player : public Component {
  public:
    // --- speed, per frame (not scaled by the frame time) ---
    static constexpr float kStartSpeed = 6.0f;       // units per second
    static constexpr float kRampSpeed = 11.2f;       // units per second: below it the speed ramps up
    static constexpr float kRampStep = 0.05f;        // units per second, added each frame
    static constexpr float kCarveFloorSpeed = 11.3f; // units per second: a shallow carve bleeds to it
    static constexpr float kCarveBleedStep = 0.06f;  // units per second, taken each frame
    static constexpr float kTopSpeed = 12.7f;        // units per second: a free run gains to it
    static constexpr float kFreeGainStep = 0.18f;    // units per second, added each frame
    // --- headings, as the z component of the rotation quaternion ---
    static constexpr float kShallowCarveHeading = 0.11f; // about 12.6 degrees
    static constexpr float kCarveLimitHeading = 0.13f;   // about 14.9 degrees
    static constexpr float kReleaseLimitHeading = 0.23f; // about 26.6 degrees
    // --- turning ---
    static constexpr float kStartTurnStep = 0.25f;     // degrees per frame
    static constexpr float kTurnStepGrowth = 1.0f;     // degrees per frame, per second held
    static constexpr float kTurnStepDecay = 3.0f;      // degrees per frame, per second past the limit
    static constexpr float kEmitterSwingAngle = 38.0f; // degrees
    // --- ground and edge slip ---
    static constexpr float kGroundRayLength = 1.5f; // units along +Z
    // The ray starts this far above the feet: snow exactly at the skier's origin counts as ground.
    static constexpr float kGroundRayLift = 0.1f;    // units
    static constexpr float kEdgeSlipSpeedUp = 0.13f; // units per second, added each frame
    static constexpr double kEdgeSlipSeconds = 1.5;  // the slide lasts this long
    // --- run and respawn ---
    static constexpr double kImmortalSeconds = 1.5;
    static constexpr double kStopAfterFinishSeconds = 3.0;
    static constexpr float kGlideRate = 3.0f;               // fraction of the way per second
    static constexpr float kGlideArrival = 0.3f;            // units
    static constexpr float kUnitsToMeters = 0.4f;           // 2.5 units of descent are one meter
    static constexpr double kEdgeKnockDownEndSeconds = 3.0; // a lone edge knock-down ends the run then
    // A respawn point whose snow went back to the pool is looked for downhill in these steps, and
    // the run goes on this far inside the first snow found.
    static constexpr float kRespawnSearchStep = 0.5f; // units
    static constexpr float kRespawnSnowMargin = 2.0f; // units
    // After a continue nothing ends the run for this long from the moment it goes on, so the player
    // gets a moment to find the line again.
    static constexpr double kContinueGraceSeconds = 3.0;
    // Beyond the course's edge the snow of the bank rises; a sliding skier's feet stay this far above
    // it, so its skis show.
    static constexpr float kBankClearance = 0.05f; // units

    // Fields in their declaration order; public ones are the scene's references and values.
    float movementSpeed = kStartSpeed;
    Animator* anim = nullptr;
    Transform* snowSlideLeft = nullptr;
    Transform* snowSlideRight = nullptr;
    ParticleSystem* snowSlide = nullptr;
    ParticleSystem* snowSlide_2 = nullptr;
    GameObject* crash = nullptr;
    GameObject* respawn = nullptr;
    GameObject* goatCrash = nullptr;
    ParticleSystem* snowPieces_left = nullptr;
    GameObject* meterTextObj = nullptr;
    GameObject* highScoreTextObj = nullptr;
    GameObject* inGameCurrencyObj = nullptr;
    uint32_t ground = 0; // layer mask of the snow
    GameObject* sphereMesh = nullptr;
    TrailRenderer* trail = nullptr;
    CameraFollow* cameraController = nullptr;

    unsigned framePhases() const override { return kUpdate; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnDestroy() override;

    void StartGame();
    void FirstTurn();
    void setAnimator(Animator* a) { anim = a; }
    void respawnGame();
    void crashEffect();
    void respawnEffect();
    void Die();
    float getDistance() const { return distance; }
    int32_t getInGameCurrencyRun() const { return inGameCurrencyRun; }
    void setInGameCurrencyTotal(int32_t total) { inGameCurrencyTotal = total; }
    // The gem reward adds to the total the skier knows; the run's gems stay counted once.
    void addInGameCurrencyTotal(int32_t gems);
    int32_t getInGameCurrencyTotal() const { return inGameCurrencyTotal; }
    // On quit or focus loss: stores the total with this run's gems so far, the same absolute value the
    // run's end writes, so nothing counts twice; the best distance waits for the run's end.
    void saveGemsSoFar();
    Routine delayedIdle();

    // Read by the autopilot, the trace and tests.
    bool isImmortal() const { return immortal; }
    bool isKnockedDown() const { return isStunned; }
    // Nothing ends the run while the grace after a continue lasts.
    bool inContinueGrace() const { return continueGrace_; }
    // Sliding on beyond the course's edge after the run ended there; the camera keeps it in view.
    bool isEdgeSliding() const { return edgeSlip && edgeSlipSpeed && !hasCrashedAfterEdgeSlip; }
    bool isCarving() const { return isSpaceHold; }
    bool carvesPositive() const { return movingLeft; }
    const glm::vec3& respawnPoint() const { return respawnPostion; }
    float heading() const;

  private:
    void RunStep();
    void UpdateDistance();
    void UpdateSpeed();
    void ReadInput();
    void Rotate();
    void Press();
    void Release();
    void SwingEmitter();
    void SetSpray(bool positiveSide, bool negativeSide);

    void CheckGround();
    bool HasGroundAt(const glm::vec3& feet) const;
    void KeepRespawnOnSnow();
    void EdgeSlip();
    void EdgeSlipSlide();
    void CrashOnLanding();

    void OnStateChanged(GameState s);
    void BookRunEnd(bool countSession);
    void EndOfRun();
    void KnockDown(Collider& by);
    void KnockDownStep();
    void RecoverFromKnockDown();
    void GlideToRespawn();
    void PickUpGem();
    void CrashOnObstacle();
    void PlaySound(const char* name);
    void Vibrate(int ms);

    Routine respawnStart();
    Routine setImmortal();
    Routine setMovementSpeedToZero();
    Routine StopPlayerGoing();
    Routine AnimateRotationTowards(Transform& target, glm::quat rot, float dur);
    Routine resetHundredMeterMessage();
    Routine crashVoiceDelayed();
    Routine gemVoiceDelayed();
    Routine newBestSound();
    Routine EndLoneEdgeKnockDown(uint32_t knockDown);
    Routine endContinueGrace(uint32_t grace);

    float rotationSpeed = kStartTurnStep;
    bool movingLeft = true;
    bool isSpacePressed = false;
    bool keepRunning = true;
    bool isSpaceHold = false;
    Rigidbody* rb = nullptr;
    ParticleSystem* snowCrash = nullptr;
    ParticleSystem* respawnParticles = nullptr;
    ParticleSystem* goatCrashParticle = nullptr;
    glm::vec3 startPos{0};
    float distance = 0;
    Text* meterText = nullptr;
    Text* highScoreText = nullptr;
    Text* inGameCurrencyText = nullptr;
    bool hasCrashed = false;
    bool isStunned = false;
    int32_t inGameCurrencyTotal = 0;
    int32_t inGameCurrencyRun = 0;
    int32_t inGameCurrencySum = 0;
    bool delayedIdleOngoing = false;
    bool startParticles = false;
    AudioManager* audioManager = nullptr;
    float slideRotationSpeed = 57; // degrees per second
    float currentEulerAnglesLeft = -kEmitterSwingAngle;
    float currentEulerAnglesRight = kEmitterSwingAngle;
    bool edgeSlip = false;
    bool edgeSlipSpeed = true;
    float rotationWhenEdgeSlip = 0;
    bool hasCrashedAfterEdgeSlip = false;
    bool immortal = true;
    glm::vec3 respawnPostion{0};
    bool movePlayerToRespawnPosition = false;
    float rotV = 2; // degrees per frame at each press
    int32_t highScore = 0;
    bool highScoreDisplayed = false;
    int32_t hundredMeterCounter = 1;
    bool hundretMeterMessageRecentlyDisplayed = false;
    bool firstDistanceMessage = false;
    bool gemVoiceOn = false;

    // The run's end: the stored best and gems, the game-over count and the score, once per run.
    Progress progress_;
    bool gemsRead_ = false; // the stored gem total is read (Start)
    bool runEndStepDone_ = false;
    // A start pressed during the glide back to the respawn point, carried out when it arrives.
    bool startAfterGlide_ = false;
    // A run started by a touch or a button goes straight down until the first press steers it.
    bool holdStraight_ = false;
    StartTouches startTouches_; // the touches that started the run, not read as steering
    // A continue keeps the distance: the meters run before it, and where the skier set off again.
    float metersBefore_ = 0;
    float legStartY_ = 0;
    bool legPending_ = false;
    // Where the run ended, as the camera last saw the skier: a continue sets off from here.
    glm::vec3 runEndPos_{0};
    bool runEnded_ = false;
    bool continueGrace_ = false;
    uint32_t graces_ = 0;
    float edgeSlipX_ = 0; // where the snow ended under the skier
    // Each knock-down gets a number, so a pending timeout knows whether its knock-down still lasts.
    uint32_t knockDowns_ = 0;
    // Switching the body between kinematic and dynamic re-reports the contacts it was in; the one that
    // knocked the skier down is not a new hit.
    const Collider* knockedBy_ = nullptr;
    int64_t bodyRebuiltFrame_ = -1;
    Event<GameState>::Token stateToken_ = 0;
};

} // namespace sl
