/*
 * Runs an attack as a chain of timed routines. A player entering the trigger starts the chase,
 * Update turns and moves the yeti until it is close enough to jump, and the jump's routine lands
 * it and starts two more: one opens the cracks, the other puts everything back to rest. The flag
 * run gates Update and is cleared by the landing and by RestAll. A change to levelIdle cuts in
 * from outside: it rests the yeti at once and, if an attack began at the set-up's present place,
 * also stops the routines and parks the set-up.
 */
#include "hazards/Yeti.h"

#include "camera/CameraFollow.h"
#include "engine/core/Engine.h"
#include "engine/fx/Animator.h"
#include "engine/fx/CameraShake.h"
#include "engine/fx/Haptics.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "game/GameManager.h"
#include "game/GameMessages.h"
#include "hazards/HazardTrace.h"
#include "hazards/SnowBall.h"

#include <glm/gtx/quaternion.hpp>

namespace sl {

namespace {
const std::string kAttackText = "JETI ATTACK!!";
const std::string kRunTrigger = "run";
const std::string kJumpTrigger = "jump";

void Show(GameObject* o, bool on) {
    if (o) o->SetActive(on);
}
} // namespace

// Null both for an absent object and for one without a SnowBall, so callers need a single check.
SnowBall* Yeti::Ball(GameObject* o) const {
    return o ? o->GetComponent<SnowBall>() : nullptr;
}

void Yeti::Awake() {
    // Never removed: the event skips this handler once the component is gone.
    GameManager::OnGameStateChanged.Add(this, [this](GameState s) { OnStateChanged(s); });
    // The start poses are taken before any state handler can reset to them (the skier's start-up
    // sets levelIdle in its own Start, which may come first).
    for (GameObject* b : {snowBall_1, snowBall_2, snowBall_3})
        if (SnowBall* s = Ball(b)) s->RecordStart();
    // RestAll writes these values back: the position relative to the parent, the rotation through
    // rotation() and SetRotation(). Getter and setter must stay paired.
    if (body_2) {
        startBody_2_pos = body_2->localPosition();
        startRotationBody_2 = body_2->rotation();
    }
    if (body_3) {
        startBody_3_pos = body_3->localPosition();
        startRotationBody_3 = body_3->rotation();
    }
    // StandDown returns the set-up here, so this must be read before the set-up is first moved
    // onto the course.
    if (setUp) restPosition_ = setUp->position();
}

void Yeti::Start() {
    run = false;
    haveJumped = false;
    Show(YetiObj, false);
    if (snowPieces) snowPieces->Stop();
    Show(crackHolder, false);
    Show(Crack_1, false);
    Show(Crack_2, false);
    Show(Crack_3, false);
}

void Yeti::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player") || !HazardInPlay()) return;
    if (anim) anim->SetTrigger(kRunTrigger);
    if (snowPieces) snowPieces->Play();
    started_ = true;
    // The Y identifies the place where this attack began; StandDown compares it to see whether the
    // set-up has been moved since.
    if (setUp) startedAtY_ = setUp->position().y;
    run = true;
    Show(YetiObj, true);
    speed = kChaseSpeed;
    if (cameraController) {
        cameraController->setDesiredFOV(kAlarmFOV, kFOVSmoothTime);
        cameraController->setOffsetYDesired();
    }
    // These timers count from the entry, whatever the chase does, and run out unless StandDown
    // stops them.
    StartRoutine(resetCamera());
    StartRoutine(fireGrunt());
    ShowGameMessage(kAttackText);
    PlayHazardSound("alert_danger");
    StartRoutine(helpVoice());
    TraceHazard("yeti", "start", transform().position());
}

void Yeti::Update() {
    if (!run || !target) return;
    Transform& self = transform();
    glm::vec3 pos = self.position();
    glm::vec3 goal = target->position();
    distanceToTarget = glm::distance(pos, goal);
    // At zero distance there is no direction to turn to, and the division would fail.
    if (distanceToTarget > 1e-5f)
        self.SetRotation(glm::rotation(glm::vec3(1, 0, 0), (goal - pos) / distanceToTarget));
    // The chase runs in the slope plane: the yeti keeps its own depth.
    self.SetPosition(
        MoveTowards(pos, glm::vec3(goal.x, goal.y, pos.z), speed * float(Engine::Get().time.deltaTime)));
    // The distance was measured before this frame's move and includes the depth. At 4.9 units the
    // jump starts, at exactly 5 it does not. haveJumped is needed because Update keeps running
    // during the jump.
    if (distanceToTarget < kJumpDistance && !haveJumped) {
        if (anim) anim->SetTrigger(kJumpTrigger);
        StartRoutine(YetiJump());
        haveJumped = true;
        TraceHazard("yeti", "jump", pos);
    }
}

// run stays set during the wait, so the yeti keeps chasing, by up to 15 * 0.87 = 13.05 units. The
// landing place is therefore read only after the wait.
Routine Yeti::YetiJump() {
    co_await Wait{kJumpSeconds};
    PlayHazardSound("cracks");
    Engine::Get().haptics().Vibrate(kLandingVibrateMs);
    if (snowPieces) snowPieces->Stop();
    speed = 0;
    run = false;
    glm::vec3 yeti = transform().position();
    if (crackHolder) {
        Show(crackHolder, true);
        glm::vec3 own = crackHolder->transform().position();
        crackHolder->transform().SetPosition(glm::vec3(own.x, yeti.y + kCrackUphill, own.z));
    }
    StartRoutine(cracks());
    if (snowBallHolder) {
        glm::vec3 own = snowBallHolder->transform().position();
        snowBallHolder->transform().SetPosition(glm::vec3(yeti.x, yeti.y + kSnowBallsUphill, own.z));
        Show(snowBallHolder, true);
    }
    TraceHazard("yeti", "land", yeti);
    StartRoutine(reset());
}

// The stages open 0, 0.5 and 0.9 s after the landing, since the second delay starts when the first
// ends.
Routine Yeti::cracks() {
    if (HazardInPlay())
        Engine::Get().shake().Shake(kShakePosition, kShakeRotation, kShakeFrequency, kShakeBounces);
    Show(Crack_1, true);
    co_await Wait{kSecondCrackDelay};
    Show(Crack_2, true);
    co_await Wait{kThirdCrackDelay};
    Show(Crack_3, true);
}

Routine Yeti::reset() {
    co_await Wait{kRestAfterLanding};
    RestAll(false);
    TraceHazard("yeti", "reset", transform().position());
}

Routine Yeti::resetCamera() {
    co_await Wait{kCameraResetDelay};
    if (cameraController) {
        cameraController->setDesiredFOV(kNormalFOV, kFOVSmoothTime);
        cameraController->resetOffsetY();
    }
}

Routine Yeti::fireGrunt() {
    co_await Wait{kGruntDelay};
    PlayHazardSound("grunt");
}

Routine Yeti::helpVoice() {
    co_await Wait{kHelpVoiceDelay};
    PlayHazardSound("help_voice");
}

// With checkExistence set, a missing Crack_1 leaves the crack holder and all the stages untouched.
void Yeti::RestAll(bool checkExistence) {
    run = false;
    haveJumped = false;
    if (snowPieces) snowPieces->Stop();
    if (!checkExistence || Crack_1) {
        Show(crackHolder, false);
        Show(Crack_1, false);
        Show(Crack_2, false);
        Show(Crack_3, false);
    }
    Show(YetiObj, false);
    // The rest place is the origin of the parent, so it holds wherever the set-up has been moved.
    transform().SetLocalPosition(glm::vec3(0));
    transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
    if (anim) anim->ResetTrigger(kJumpTrigger);
    Show(snowBallHolder, false);
    for (GameObject* b : {snowBall_1, snowBall_2, snowBall_3})
        if (SnowBall* s = Ball(b)) s->Reset();
    if (body_2) {
        body_2->SetLocalPosition(startBody_2_pos);
        body_2->SetRotation(startRotationBody_2);
    }
    if (body_3) {
        body_3->SetLocalPosition(startBody_3_pos);
        body_3->SetRotation(startRotationBody_3);
    }
}

void Yeti::resetJeti() {
    if (!YetiObj || YetiObj->destroyed()) return;
    RestAll(true);
    TraceHazard("yeti", "idle", transform().position());
}

void Yeti::StandDown() {
    // Only an attack on the set-up's present place; one moved on since has not started there.
    if (!started_ || !setUp || setUp->position().y != startedAtY_) return;
    started_ = false;
    // The jump, the cracks and the timers of this attack end with it.
    StopAllRoutines();
    // The routines must be stopped before this: a jump still waiting would otherwise land later
    // and show the cracks and snowballs again.
    RestAll(true);
    setUp->SetPosition(restPosition_);
    TraceHazard("yeti", "parked", transform().position());
}

void Yeti::OnStateChanged(GameState s) {
    if (s != GameState::levelIdle) return;
    resetJeti();
    StandDown();
}

} // namespace sl
