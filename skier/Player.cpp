#include "skier/Player.h"

#include "audio/AudioManager.h"
#include "camera/CameraFollow.h"
#include "course/CourseModels.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/fx/Animator.h"
#include "engine/fx/CameraShake.h"
#include "engine/fx/Haptics.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/fx/TrailRenderer.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Text.h"
#include "game/GameEvents.h"
#include "game/GameManager.h"
#include "game/GameMessages.h"
#include "game/Progress.h"
#include "hazards/GoatController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace sl {

namespace {
constexpr float kEdgeSlipSwingBack = 0.75f;   // degrees per frame toward the fall line
constexpr float kEdgeSlipCreep = 0.15f;       // degrees per frame once past it
constexpr float kEdgeSlipPositiveLimit = 30;  // degrees of the slip heading
constexpr float kEdgeSlipNegativeLimit = 330; // degrees of the slip heading
constexpr int kCrashVibrateMs = 400;
constexpr int kStartVibrateMs = 20;
constexpr int kGemVibrateMs = 10;
constexpr double kCrashVoiceDelay = 0.7;    // seconds
constexpr double kGemVoiceRest = 20;        // seconds between gem voices
constexpr double kNewBestSoundDelay = 1.5;  // seconds
constexpr double kHundredMeterLock = 1.5;   // seconds
constexpr double kDelayedIdleSeconds = 0.3; // seconds before the spray stops after a replay
constexpr float kRunFOV = 50;               // degrees
constexpr float kRunFOVSmooth = 0.8f;       // seconds
constexpr float kGameOverFOVSmooth = 1.75f; // seconds
constexpr int kFirstDistanceMark = 50;      // meters
constexpr int kMetersPerMark = 100;
constexpr glm::vec3 kGoatImpulse{-11.0f, 1.1f, -0.1f};
constexpr glm::vec3 kEdgeVelocityChange{-5.0f, -4.0f, -0.1f};
constexpr float kTumbleTorque = 3;

// Crash shakes: position strength, rotation strength, frequency, bounces.
constexpr float kCrashShakePos = 0.35f, kCrashShakeRot = 0.1f, kCrashShakeFreq = 80;
constexpr int kCrashShakeBounces = 15;
constexpr float kKnockShakePos = 0.65f;
constexpr int kKnockShakeBounces = 8;

// OnStateChanged picks an entry with a literal range of 0 to 4, so that range has to change
// together with this list.
constexpr const char* kGameOverMessages[] = {"That's gotta hurt!", "Ouch!!", "Game Over man!",
                                             "What a shame!"};

// Without a GameManager the state reads as Intro, for which Update has no work, and SetState does
// nothing.
GameState CurrentState() {
    return GameManager::Instance ? GameManager::Instance->state : GameState::Intro;
}

void SetState(GameState s) {
    if (GameManager::Instance) GameManager::Instance->UpdateGameState(s);
}

float Dt() {
    return float(Engine::Get().time.deltaTime);
}
} // namespace

// --- start-up ---

void Player::Awake() {
    // The handler captures this, so OnDestroy has to remove it by the token; otherwise a later
    // state change would call into a destroyed skier.
    stateToken_ = GameManager::OnGameStateChanged.Add(this, [this](GameState s) { OnStateChanged(s); });
    if (snowPieces_left) snowPieces_left->Stop();
}

void Player::OnDestroy() {
    GameManager::OnGameStateChanged.Remove(stateToken_);
}

void Player::Start() {
    Engine& e = Engine::Get();
    Transform& t = transform();
    movePlayerToRespawnPosition = false;
    respawnPostion = t.position();
    immortal = true;
    if (sphereMesh) sphereMesh->SetActive(false);
    StartRoutine(respawnStart());

    if (crash) snowCrash = crash->GetComponentInChildren<ParticleSystem>();
    if (respawn) respawnParticles = respawn->GetComponentInChildren<ParticleSystem>();
    if (snowCrash) snowCrash->Stop();
    if (respawnParticles) respawnParticles->Stop();
    if (goatCrash) goatCrashParticle = goatCrash->GetComponentInChildren<ParticleSystem>();
    if (goatCrashParticle) goatCrashParticle->Stop();

    movingLeft = true;
    rotationSpeed = kStartTurnStep;
    SetState(GameState::levelIdle);
    isSpacePressed = false;
    keepRunning = true;
    isSpaceHold = false;
    SetSpray(false, false);

    startPos = t.position();
    distance = 0;
    metersBefore_ = 0;
    legStartY_ = startPos.y;
    GameManager* gm = GameManager::Instance;
    const int32_t best = gm ? gm->getHighScore() : 0;
    if (meterTextObj) meterText = meterTextObj->GetComponent<Text>();
    if (highScoreTextObj) highScoreText = highScoreTextObj->GetComponent<Text>();
    if (highScoreText) highScoreText->SetText("Best run: " + std::to_string(best) + "m");
    inGameCurrencyTotal = GameManager::StoredGemTotal(e);
    gemsRead_ = true;
    if (inGameCurrencyObj) inGameCurrencyText = inGameCurrencyObj->GetComponent<Text>();
    if (inGameCurrencyText) inGameCurrencyText->SetText(std::to_string(gm ? gm->getInGameCurrency() : 0));

    isStunned = false;
    rb = gameObject().GetComponent<Rigidbody>();
    delayedIdleOngoing = false;
    audioManager = AudioManager::instance ? AudioManager::instance : e.FindObjectOfType<AudioManager>();
    movementSpeed = kStartSpeed;
    highScore = best;

    // References the scene did not wire are looked up once, so a partly built scene still plays.
    if (!cameraController) cameraController = e.FindObjectOfType<CameraFollow>();
}

// --- the frame ---

void Player::Update() {
    // The order of the steps matters. The ground check comes first, so an edge slip found there
    // has already ended the run when the switch below reads the state, and EndOfRun follows in the
    // same frame.
    Input& in = Engine::Get().input();
    if (GameState s = CurrentState(); s == GameState::levelPlay || s == GameState::levelGameOver)
        CheckGround();
    if (in.GetKey(Key::S)) respawnGame();
    if (movePlayerToRespawnPosition) GlideToRespawn();
    // A knocked-down skier is moved by physics, so this branch replaces steering as well as
    // EndOfRun; KnockDownStep does the end-of-run work itself.
    if (isStunned) {
        KnockDownStep();
    } else {
        switch (CurrentState()) {
        case GameState::levelIdle:
            if (in.GetKeyDown(Key::Space)) StartGame();
            break;
        case GameState::levelGameOver:
            // The events that end a run leave hasCrashed false. The first frame that finds game
            // over without it runs EndOfRun, which sets it and so runs once.
            if (!hasCrashed) EndOfRun();
            break;
        case GameState::levelPlay:
        case GameState::levelFinished:
            RunStep();
            break;
        case GameState::Intro:
            break;
        }
    }
    // The slide lasts until setMovementSpeedToZero clears edgeSlipSpeed or CrashOnLanding sets its
    // flag, whichever comes first.
    if (CurrentState() == GameState::levelGameOver && edgeSlip && edgeSlipSpeed && !hasCrashedAfterEdgeSlip)
        EdgeSlipSlide();
}

// For a turn about z alone this is the sine of half the angle, not an angle: 15 degrees gives
// about 0.13. Compare it with the k...Heading constants and not with degrees.
float Player::heading() const {
    return transform().rotation().z;
}

void Player::RunStep() {
    UpdateDistance();
    UpdateSpeed();
    if (keepRunning) transform().Translate(glm::vec3(0, -1, 0) * movementSpeed * Dt());
    if (CurrentState() != GameState::levelFinished) {
        if (startParticles && isSpaceHold) SetSpray(movingLeft, !movingLeft);
        if (isSpacePressed) {
            ReadInput();
            if (!holdStraight_) Rotate();
        }
    }
    Input& in = Engine::Get().input();
    if (!startParticles && (in.GetKeyDown(Key::Space) || in.touchCount() > 0)) startParticles = true;
}

// Below 11.2 the speed climbs 0.05 a frame, so a start at 6.0 takes about 104 frames. Above that,
// a held shallow carve loses 0.06 a frame and other riding gains 0.18. The last carve step can end
// just under 11.3, but not below 11.24, so a carve does not fall back into the ramp. The last gain
// can likewise pass 12.7 by less than 0.18.
void Player::UpdateSpeed() {
    const float z = heading();
    const bool shallowCarve = movingLeft ? z <= kShallowCarveHeading : z >= -kShallowCarveHeading;
    if (movementSpeed < kRampSpeed) {
        movementSpeed += kRampStep;
    } else if (isSpaceHold && shallowCarve) {
        if (movementSpeed > kCarveFloorSpeed) movementSpeed -= kCarveBleedStep;
    } else if (movementSpeed < kTopSpeed) {
        movementSpeed += kFreeGainStep;
    }
}

void Player::ReadInput() {
    Engine& e = Engine::Get();
    Input& in = e.input();
    const int half = e.screenWidth / 2;
    startTouches_.ForgetGone(in);
    for (int i = 0; i < in.touchCount(); ++i) {
        const Touch& touch = in.GetTouch(i);
        if (startTouches_.Has(touch.fingerId)) {
            if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled)
                startTouches_.Forget(touch.fingerId);
            continue;
        }
        if (touch.phase == TouchPhase::Began) {
            if (audioManager) audioManager->test();
            if (anim) anim->ResetTrigger("forrward");
            rotationSpeed = rotV;
            movingLeft = touch.position.x > float(half);
            Press();
        }
        if (isSpaceHold) SwingEmitter();
        if (touch.phase == TouchPhase::Ended) {
            Release();
            if (anim) anim->SetTrigger("forrward");
            SetSpray(false, false);
        }
    }
    if (in.GetKeyDown(Key::Space)) {
        delayedIdleOngoing = false;
        if (audioManager) audioManager->test();
        if (anim) anim->ResetTrigger("forrward");
        rotationSpeed = rotV;
        movingLeft = !movingLeft;
        Press();
    }
    if (in.GetKey(Key::Space)) SwingEmitter();
    if (in.GetKeyUp(Key::Space)) {
        Release();
        SetSpray(false, false);
        if (anim) anim->SetTrigger("forrward");
    }
}

void Player::Press() {
    holdStraight_ = false;
    isSpaceHold = true;
    if (snowSlide) snowSlide->Play();
    if (movingLeft) {
        if (anim) anim->SetTrigger("right");
        currentEulerAnglesLeft = -kEmitterSwingAngle;
    } else {
        if (anim) anim->SetTrigger("left");
        currentEulerAnglesRight = kEmitterSwingAngle;
    }
}

void Player::Release() {
    if (audioManager) audioManager->test2();
    isSpaceHold = false;
    if (anim) {
        anim->ResetTrigger("right");
        anim->ResetTrigger("left");
    }
}

// At 57 degrees per second the 38 degrees take about two thirds of a second. The sign tests stop
// the swing once the angle has crossed zero, so it can end up to one step beyond.
void Player::SwingEmitter() {
    const float step = Dt() * slideRotationSpeed;
    if (movingLeft && currentEulerAnglesLeft <= 0) {
        currentEulerAnglesLeft += step;
        if (snowSlideLeft) snowSlideLeft->SetLocalEulerAngles({currentEulerAnglesLeft, 90, 0});
    }
    if (!movingLeft && currentEulerAnglesRight >= 0) {
        currentEulerAnglesRight -= step;
        if (snowSlideRight) snowSlideRight->SetLocalEulerAngles({currentEulerAnglesRight, 90, 0});
    }
    isSpaceHold = true;
}

// Turns by rotationSpeed degrees per frame, whereas only the change of that step is scaled by
// time. Held at 60 fps from straight downhill, a press starts at 2 degrees a frame and passes the
// 14.9 degree limit after about 8 frames. The step then shrinks by 0.05 a frame, so the turn runs
// on for some 40 frames before it fades.
void Player::Rotate() {
    const float z = heading();
    if (isSpaceHold) {
        const bool pastLimit = movingLeft ? z >= kCarveLimitHeading : z <= -kCarveLimitHeading;
        if (pastLimit) {
            // The step may drop just below zero, which turns the skier slowly back toward the
            // limit. The test stops it from falling further, so the heading settles instead of
            // spinning back.
            if (rotationSpeed >= 0) rotationSpeed -= kTurnStepDecay * Dt();
        } else {
            rotationSpeed += kTurnStepGrowth * Dt();
        }
        // The step has no direction of its own: positive means further into the current carve, and
        // the sign for the side is applied here.
        transform().Rotate({0, 0, movingLeft ? rotationSpeed : -rotationSpeed});
    } else if (movingLeft && z < kReleaseLimitHeading) {
        transform().Rotate({0, 0, rotationSpeed});
    } else if (!movingLeft && z > -kReleaseLimitHeading) {
        transform().Rotate({0, 0, -rotationSpeed});
    }
}

void Player::SetSpray(bool positiveSide, bool negativeSide) {
    if (snowSlide) snowSlide->SetEmission(positiveSide);
    if (snowSlide_2) snowSlide_2->SetEmission(negativeSide);
}

// A Space press during the wait clears the flag, so the spray of a turn begun in the meantime is
// not switched off.
Routine Player::delayedIdle() {
    delayedIdleOngoing = true;
    co_await Wait{kDelayedIdleSeconds};
    if (delayedIdleOngoing) SetSpray(false, false);
}

void Player::FirstTurn() {
    StartRoutine(delayedIdle());
}

// --- ground and edge slip ---

bool Player::HasGroundAt(const glm::vec3& feet) const {
    // Up is -Z here. The ray starts 0.1 above the feet and is lengthened by the same 0.1, so it
    // still ends 1.5 below them.
    const glm::vec3 from = feet - glm::vec3(0, 0, kGroundRayLift);
    return Engine::Get().physics().Raycast(from, glm::vec3(0, 0, 1), kGroundRayLength + kGroundRayLift,
                                           ground);
}

// Before hasCrashed is set, missing ground starts an edge slip. Once it is set, ground under the
// skier triggers the landing crash, a single time until respawnGame clears its flag. Both depend
// on hasCrashed being set by the end-of-run step.
void Player::CheckGround() {
    const bool grounded = HasGroundAt(transform().position());
    if (!grounded && !hasCrashed)
        EdgeSlip();
    else if (grounded && hasCrashed && !hasCrashedAfterEdgeSlip)
        CrashOnLanding();
}

void Player::EdgeSlip() {
    PlaySound("swish");
    PlaySound("help_voice");
    if (trail) trail->SetEmitting(false);
    SetState(GameState::levelGameOver);
    edgeSlip = true;
    edgeSlipX_ = transform().position().x;
    rotationWhenEdgeSlip = transform().localEulerAngles().z; // already in [0, 360)
    StartRoutine(setMovementSpeedToZero());
}

Routine Player::setMovementSpeedToZero() {
    co_await Wait{kEdgeSlipSeconds};
    // A respawn during the wait has already put the skier back to idle with its start speed, which
    // this timer must not zero.
    if (CurrentState() == GameState::levelGameOver) {
        edgeSlipSpeed = false;
        movementSpeed = 0;
    }
}

void Player::EdgeSlipSlide() {
    transform().Translate(glm::vec3(0, -1, 0) * movementSpeed * Dt());
    // Out on the bank the skis ride on its snow rather than through it.
    glm::vec3 p = transform().position();
    const float beyond = std::abs(p.x) - std::abs(edgeSlipX_);
    p.z = startPos.z - (beyond > 0 ? SceneryBankRise(beyond) + kBankClearance : 0.0f);
    transform().SetPosition(p);
    // The camera follows the slide; a continue sets off from where it stops.
    runEndPos_ = p;
    movementSpeed += kEdgeSlipSpeedUp;
    const float e = rotationWhenEdgeSlip;
    const float z = heading();
    float turn = 0;
    if (e > kEdgeSlipPositiveLimit && z < 0)
        turn = kEdgeSlipSwingBack;
    else if (e < kEdgeSlipPositiveLimit && z < 0)
        turn = kEdgeSlipCreep;
    else if (e < kEdgeSlipNegativeLimit && z > 0)
        turn = -kEdgeSlipSwingBack;
    else if (e > kEdgeSlipNegativeLimit && z > 0)
        turn = -kEdgeSlipCreep;
    if (turn != 0) transform().Rotate({0, 0, turn});
}

void Player::CrashOnLanding() {
    crashEffect();
    if (anim) anim->SetTrigger("crash");
    // Besides keeping this crash from repeating on the next grounded frame, the flag ends the
    // slide in Update.
    hasCrashedAfterEdgeSlip = true;
    if (sphereMesh) sphereMesh->SetActive(false);
    Engine::Get().shake().Shake(kCrashShakePos, kCrashShakeRot, kCrashShakeFreq, kCrashShakeBounces);
    Vibrate(kCrashVibrateMs);
    StartRoutine(crashVoiceDelayed());
}

// --- starting a run ---

void Player::StartGame() {
    // A start pressed while the skier still glides back is kept and acted on when the glide ends: a
    // run under the glide would be held back for good.
    if (movePlayerToRespawnPosition) {
        startAfterGlide_ = true;
        return;
    }
    Vibrate(kStartVibrateMs);
    PlaySound("start_voice_2");
    if (trail) trail->SetEmitting(true);
    isSpacePressed = true;
    // A continued run counts on from the meters it had.
    if (legPending_) {
        legPending_ = false;
        legStartY_ = transform().position().y;
        StartRoutine(endContinueGrace(graces_));
    }
    SetState(GameState::levelPlay);
    PlaySound("turning");
    PlaySound("start_landing");
    if (cameraController) {
        cameraController->setDesiredFOV(kRunFOV, kRunFOVSmooth);
        cameraController->resetOffsetY();
    }
    // The press that starts the run does not steer: a held space key carves to the start side as
    // ever, but the touch (or button) that started it is not read as a carve, and the skier goes
    // straight down until the next press.
    Input& in = Engine::Get().input();
    startTouches_.Take(in);
    holdStraight_ = !in.GetKey(Key::Space);
    isSpaceHold = !holdStraight_;
    StartRoutine(setImmortal());
    ShowGameMessage("Let's go!!");
}

Routine Player::endContinueGrace(uint32_t grace) {
    co_await Wait{kContinueGraceSeconds};
    if (grace == graces_) continueGrace_ = false;
}

// The protection covers obstacles and trees. Avalanche, goat and edge contacts do not consult the
// flag.
Routine Player::setImmortal() {
    immortal = true;
    co_await Wait{kImmortalSeconds};
    immortal = false;
}

// --- contacts ---

void Player::OnTriggerEnter(Collider& other) {
    GameObject& go = other.gameObject();
    const GameState s = CurrentState();
    // The contact that knocked the skier down comes again when its body is rebuilt; it is not a new hit.
    const bool reReported = &other == knockedBy_ && Engine::Get().time.frameCount <= bodyRebuiltFrame_ + 1;

    if (go.CompareTag("SpawnGround")) {
        if (s == GameState::levelPlay)
            if (Transform* marker = go.transform().GetChild(0)) respawnPostion = marker->position();
    } else if (continueGrace_ &&
               (go.CompareTag("Obstacle") || go.CompareTag("tree") || go.CompareTag("Avalanche") ||
                go.CompareTag("goat") || go.CompareTag("edge"))) {
        // Nothing ends a continued run during its grace.
    } else if (go.CompareTag("Obstacle") || go.CompareTag("tree")) {
        if (s == GameState::levelPlay && !immortal) CrashOnObstacle();
    } else if (go.CompareTag("FinishLine")) {
        if (s != GameState::levelFinished) {
            SetState(GameState::levelFinished);
            if (anim) anim->SetTrigger("forrward");
            StartRoutine(AnimateRotationTowards(transform(), glm::quat(1, 0, 0, 0), 1.0f));
            StartRoutine(StopPlayerGoing());
        }
    } else if (go.CompareTag("Avalanche")) {
        if (s == GameState::levelPlay) {
            if (sphereMesh) sphereMesh->SetActive(false);
            crashEffect();
            SetState(GameState::levelGameOver);
        }
    } else if (go.CompareTag("goat")) {
        if (reReported) return;
        SetState(GameState::levelGameOver);
        if (Transform* parent = go.transform().parent())
            if (GoatController* goat = parent->gameObject().GetComponent<GoatController>())
                goat->setAttackDone();
        movementSpeed = 0;
        if (anim) anim->SetTrigger("stunned_left");
        if (goatCrash) goatCrash->SetActive(true);
        if (goatCrashParticle) goatCrashParticle->Play();
        KnockDown(other);
        if (rb) rb->AddForce(kGoatImpulse, Rigidbody::ForceMode::Impulse);
    } else if (go.CompareTag("edge")) {
        if (reReported) return;
        movementSpeed = 0;
        if (anim) anim->SetTrigger("stunned_left");
        KnockDown(other);
        if (rb) rb->AddForce(kEdgeVelocityChange, Rigidbody::ForceMode::VelocityChange);
        // A lone edge knock-down would leave the run in play with no way on.
        if (CurrentState() == GameState::levelPlay) StartRoutine(EndLoneEdgeKnockDown(knockDowns_));
    } else if (go.CompareTag("Gem")) {
        PickUpGem();
    }
}

void Player::CrashOnObstacle() {
    crashEffect();
    if (anim) anim->SetTrigger("crash");
    Vibrate(kCrashVibrateMs);
    StartRoutine(crashVoiceDelayed());
    Engine::Get().shake().Shake(kCrashShakePos, kCrashShakeRot, kCrashShakeFreq, kCrashShakeBounces);
    // hasCrashed is left alone on purpose of the next Update, which needs it false to stop the
    // run's sound and submit the score.
    SetState(GameState::levelGameOver);
    if (sphereMesh) sphereMesh->SetActive(false);
}

// Interpolates from the rotation at the start, so progress is even in time: halfway through dur,
// half the turn is done. The loop ends with t at or past dur, so the last line sets the exact
// target; a dur of zero goes straight there.
Routine Player::AnimateRotationTowards(Transform& target, glm::quat rot, float dur) {
    const glm::quat start = target.rotation();
    float t = 0;
    while (t < dur) {
        target.SetRotation(glm::slerp(start, rot, t / dur));
        co_await NextFrame{};
        t += Dt();
    }
    target.SetRotation(rot);
}

Routine Player::StopPlayerGoing() {
    co_await Wait{kStopAfterFinishSeconds};
    // Stops the forward motion alone. respawnGame sets it again, without which the next run would
    // stand still.
    keepRunning = false;
}

void Player::KnockDown(Collider& by) {
    // A hit while already tumbling belongs to the same knock-down.
    if (!isStunned) ++knockDowns_;
    isStunned = true;
    if (rb && rb->isKinematic()) {
        // Tumbling on the snow needs a solid body; the switch rebuilds it, which re-reports its contacts.
        // It still meets what ends a run while tumbling.
        if (Collider* body = rb->collider()) {
            body->isTrigger = false;
            body->reportsContacts = true;
        }
        // Recorded before SetKinematic, since that switch causes the repeated contact. With a
        // switch in frame 500, the same collider is ignored in frames 500 and 501 and counts as a
        // new hit from 502.
        knockedBy_ = &by;
        bodyRebuiltFrame_ = Engine::Get().time.frameCount;
        rb->SetKinematic(false);
    }
    if (rb) rb->SetUseGravity(true);
}

void Player::KnockDownStep() {
    if (rb) {
        rb->AddTorque({0, 0, kTumbleTorque});
        rb->AddTorque({0, kTumbleTorque, 0});
    }
    if (!hasCrashed) {
        Engine::Get().shake().Shake(kKnockShakePos, kCrashShakeRot, kCrashShakeFreq, kKnockShakeBounces);
        hasCrashed = true;
    }
    // A knock-down that ends the run still stops the run's sound and spray and submits its score.
    if (CurrentState() == GameState::levelGameOver && !runEndStepDone_) {
        runEndStepDone_ = true;
        SetSpray(false, false);
        if (audioManager) audioManager->Stop("turning");
        progress_.Score(Engine::Get(), int32_t(distance));
    }
}

Routine Player::EndLoneEdgeKnockDown(uint32_t knockDown) {
    co_await Wait{kEdgeKnockDownEndSeconds};
    // If knock-down 1 is followed by a respawn and knock-down 2 within the three seconds, the
    // first timer finds number 2 and leaves it alone; the second has a timer of its own.
    if (isStunned && knockDowns_ == knockDown && CurrentState() == GameState::levelPlay)
        SetState(GameState::levelGameOver);
}

// Reverses KnockDown: motion halted, gravity off, collider back to a trigger, body kinematic. A
// property changed there needs its counterpart here, or it carries over into the next run.
void Player::RecoverFromKnockDown() {
    isStunned = false;
    if (rb) {
        rb->Halt();
        rb->SetUseGravity(false);
        if (!rb->isKinematic()) {
            if (Collider* body = rb->collider()) {
                body->isTrigger = true;
                body->reportsContacts = false;
            }
            // Switching back can report the old contact again as well. knockedBy_ is kept, so the
            // same frame test filters it out.
            bodyRebuiltFrame_ = Engine::Get().time.frameCount;
            rb->SetKinematic(true);
        }
    }
    // The tumble moved the skier off the snow's plane; it rides at its start height again.
    glm::vec3 p = transform().position();
    // GlideToRespawn keeps the current z, and the ground ray reaches just 1.5 units below the
    // feet, so a wrong height would last into the next run and could read as missing snow.
    p.z = startPos.z;
    transform().SetPosition(p);
    if (goatCrash) goatCrash->SetActive(false);
}

// --- run end ---

void Player::OnStateChanged(GameState s) {
    if (s == GameState::levelPlay) {
        if (anim) anim->ResetTrigger("reset");
        progress_.RunStarted();
        runEndStepDone_ = false;
        return;
    }
    if (s == GameState::levelFinished) {
        BookRunEnd(false);
        return;
    }
    if (s != GameState::levelGameOver) return;
    Engine& e = Engine::Get();
    // The camera stops following here; a continue sets off from this place.
    if (!progress_.booked()) {
        runEndPos_ = transform().position();
        runEnded_ = true;
    }
    // One line per run end in the trace, however many signals end the same run.
    if (!progress_.booked() && e.trace.on())
        e.trace.Begin("gameover")
            .Int("distance", int64_t(distance))
            .Int("gems", inGameCurrencyRun)
            .Int("gemsTotal", ClampGemTotal(int64_t(inGameCurrencyTotal) + inGameCurrencyRun))
            .End();
    BookRunEnd(true);
    if (highScore > 0 && distance > float(highScore)) {
        GameEvents::NewBest.Invoke();
        StartRoutine(newBestSound());
    }
    if (cameraController) {
        cameraController->setDesiredFOV(kRunFOV, kGameOverFOVSmooth);
        cameraController->resetOffsetY();
    }
    ShowGameMessage(kGameOverMessages[Engine::Get().random.Range(0, 4)]);
}

void Player::BookRunEnd(bool countSession) {
    const int32_t gems = ClampGemTotal(int64_t(inGameCurrencyTotal) + inGameCurrencyRun);
    progress_.BookRunEnd(Engine::Get(), int32_t(distance), gems, countSession);
}

void Player::EndOfRun() {
    SetSpray(false, false);
    if (audioManager) audioManager->Stop("turning");
    hasCrashed = true;
    runEndStepDone_ = true;
    progress_.Score(Engine::Get(), int32_t(distance));
}

// --- respawn ---

// A skier knocked far downhill (a goat's hit) draws the camera after it when the continue starts, and
// the snow at the respawn point can go back to the pool then; a run started there would slip off at
// once and end the run the player watched an advert to keep. It goes on from the first snow below.
void Player::KeepRespawnOnSnow() {
    // Probes at the skier's own height, because the glide moves in x and y and keeps z.
    const float z = transform().position().z;
    if (HasGroundAt({respawnPostion.x, respawnPostion.y, z})) return;
    // The search goes no further down than the skier. If it finds no snow on the way, the respawn
    // point stays as it was.
    const float lowest = transform().position().y;
    for (float y = respawnPostion.y - kRespawnSearchStep; y > lowest; y -= kRespawnSearchStep) {
        if (!HasGroundAt({respawnPostion.x, y, z})) continue;
        // With the point at -100 and the first snow at -112.5, the result is -114.5. If the skier
        // is at -113, the maximum limits it to -113, so the respawn does not carry it further
        // downhill.
        respawnPostion.y = std::max(y - kRespawnSnowMargin, lowest);
        Trace& tr = Engine::Get().trace;
        if (tr.on()) tr.Begin("respawn").Str("op", "moved").Num("y", respawnPostion.y).End();
        return;
    }
}

void Player::respawnGame() {
    if (sphereMesh) sphereMesh->SetActive(false);
    if (isStunned) RecoverFromKnockDown();
    // The run goes on from where it ended, across the slope from there: the camera saw the skier
    // last at that place and the course uphill of it has gone back to the pool. A skier that slid or
    // tumbled on out of view comes back there first.
    if (runEnded_) {
        runEnded_ = false;
        const float z = transform().position().z;
        transform().SetPosition({runEndPos_.x, runEndPos_.y, z});
        respawnPostion.y = runEndPos_.y;
    }
    // The distance goes on from the meters the run had, wherever the skier sets off again.
    metersBefore_ = distance;
    legPending_ = true;
    // Nothing ends the run from here until a moment after it goes on.
    continueGrace_ = true;
    ++graces_;
    transform().SetEulerAngles({0, 0, 0});
    movingLeft = true;
    movePlayerToRespawnPosition = true;
    startAfterGlide_ = false;
    if (trail) trail->SetEmitting(false);
    isSpacePressed = false;
    keepRunning = true;
    edgeSlip = false;
    edgeSlipSpeed = true;
    isSpaceHold = false;
    hasCrashed = false;
    hasCrashedAfterEdgeSlip = false;
    movementSpeed = kStartSpeed;
    runEndStepDone_ = false;
    if (cameraController) cameraController->rewindUIBlur();
    StartRoutine(respawnStart());
    SetState(GameState::levelIdle);
}

Routine Player::respawnStart() {
    // Start launches this routine before it has looked up audioManager, and PlaySound is silent
    // without one, so the sound waits first.
    co_await Wait{0};
    respawnEffect();
    co_await Wait{1.5};
}

void Player::GlideToRespawn() {
    if (anim) {
        anim->ResetTrigger("crash");
        anim->SetTrigger("reset");
    }
    KeepRespawnOnSnow();
    Transform& t = transform();
    const glm::vec3 p = t.position();
    // Back at the riding height: a skier that slid out onto the bank comes down off it.
    const glm::vec3 goal(respawnPostion.x, respawnPostion.y, startPos.z);
    const float f = std::clamp(Dt() * kGlideRate, 0.0f, 1.0f);
    const glm::vec3 next = p + (goal - p) * f;
    t.SetPosition(next);
    if (glm::distance(next, goal) < kGlideArrival) {
        movePlayerToRespawnPosition = false;
        if (startAfterGlide_) {
            startAfterGlide_ = false;
            StartGame();
        }
    }
}

void Player::crashEffect() {
    PlaySound("gameOver");
    if (snowCrash) snowCrash->Play();
}

void Player::respawnEffect() {
    PlaySound("respawn");
}

void Player::Die() {
    Engine::Get().Destroy(gameObject());
}

// --- distance, gems and voices ---

void Player::UpdateDistance() {
    distance = metersBefore_ + std::floor((legStartY_ - transform().position().y) * kUnitsToMeters);
    const int meters = int(distance);
    if (meterText) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%dm", meters);
        meterText->SetText(buf);
    }
    if (meters == kFirstDistanceMark && !firstDistanceMessage) {
        ShowGameMessage(std::to_string(kFirstDistanceMark) + " meter!");
        PlaySound("alert_positive");
        firstDistanceMessage = true;
    }
    // A mark passed over by one long frame still shows, so the later marks are not held back.
    if (meters >= hundredMeterCounter * kMetersPerMark && !hundretMeterMessageRecentlyDisplayed) {
        ShowGameMessage(std::to_string(hundredMeterCounter * kMetersPerMark) + " meter!");
        hundretMeterMessageRecentlyDisplayed = true;
        ++hundredMeterCounter;
        StartRoutine(resetHundredMeterMessage());
        PlaySound("alert_positive");
    }
    if (highScore > 0 && !highScoreDisplayed && distance > float(highScore)) {
        ShowGameMessage("NEW HIGHSCORE!!");
        PlaySound("alert_positive");
        highScoreDisplayed = true;
    }
}

Routine Player::resetHundredMeterMessage() {
    co_await Wait{kHundredMeterLock};
    hundretMeterMessageRecentlyDisplayed = false;
}

void Player::PickUpGem() {
    if (inGameCurrencyRun < INT32_MAX) ++inGameCurrencyRun;
    inGameCurrencySum = ClampGemTotal(int64_t(inGameCurrencyTotal) + inGameCurrencyRun);
    if (inGameCurrencyText) inGameCurrencyText->SetText(std::to_string(inGameCurrencySum));
    GameEvents::GemPicked.Invoke();
    Vibrate(kGemVibrateMs);
    if (!gemVoiceOn) StartRoutine(gemVoiceDelayed());
}

// Raises the base total and leaves the run's count alone. With 100 stored and 8 collected, a
// reward of 20 shows 128, and the run's end writes the same 128.
void Player::addInGameCurrencyTotal(int32_t gems) {
    inGameCurrencyTotal = ClampGemTotal(int64_t(inGameCurrencyTotal) + gems);
    inGameCurrencySum = ClampGemTotal(int64_t(inGameCurrencyTotal) + inGameCurrencyRun);
    if (inGameCurrencyText) inGameCurrencyText->SetText(std::to_string(inGameCurrencySum));
}

void Player::saveGemsSoFar() {
    // Before the skier starts it has not read the stored total: there is nothing of a run to keep.
    if (!gemsRead_) return;
    progress_.SaveGemsSoFar(Engine::Get(), ClampGemTotal(int64_t(inGameCurrencyTotal) + inGameCurrencyRun));
}

Routine Player::crashVoiceDelayed() {
    PlaySound("start_voice_3");
    co_await Wait{kCrashVoiceDelay};
    PlaySound("crash_voice_1");
}

// The flag is held for the rest period, so gems picked up within those 20 seconds still count but
// start no further voice.
Routine Player::gemVoiceDelayed() {
    gemVoiceOn = true;
    PlaySound("start_voice_4");
    co_await Wait{kGemVoiceRest};
    gemVoiceOn = false;
}

Routine Player::newBestSound() {
    co_await Wait{kNewBestSoundDelay};
    PlaySound("respawn");
}

void Player::PlaySound(const char* name) {
    if (audioManager) audioManager->Play(name);
}

void Player::Vibrate(int ms) {
    Engine::Get().haptics().Vibrate(ms);
}

} // namespace sl
