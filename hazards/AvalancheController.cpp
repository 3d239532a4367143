/*
 * Runs an avalanche attack from the alarm to the return to rest. activateAvalanche starts two
 * timed routines side by side: cracks stages the alarm, shows the body and later makes it speed
 * up, while resetPosition ends the attack after a fixed time. Both steer Update, which moves the
 * body, through acivated, increaseSpeed and speed. A change to levelIdle cuts the attack short and
 * parks the set-up if it still stands where the attack began.
 */
#include "hazards/AvalancheController.h"

#include "engine/core/Engine.h"
#include "engine/fx/CameraShake.h"
#include "engine/fx/Haptics.h"
#include "engine/fx/ParticleSystem.h"
#include "game/GameManager.h"
#include "game/GameMessages.h"
#include "hazards/HazardTrace.h"

namespace sl {

namespace {
const std::string kAlertText = "AVALANCHE ALERT!!";

void Show(GameObject* o, bool on) {
    if (o) o->SetActive(on);
}
} // namespace

void AvalancheController::Awake() {
    // Never removed: the event skips this handler once the component is gone.
    GameManager::OnGameStateChanged.Add(this, [this](GameState s) { OnStateChanged(s); });
    restPosition_ = transform().position();
}

void AvalancheController::Start() {
    if (AvalancheObj) startPosition = AvalancheObj->transform().localPosition();
    setXPosition();
    Show(Crack_1, false);
    Show(Crack_2, false);
    Show(Crack_3, false);
    Show(Crack_4, false);
    acivated = false;
    increaseSpeed = false;
}

void AvalancheController::setXPosition() {
    // The upper end is left out, so r runs from -4 to 3. It is added to startPosition and not to
    // the present place, so repeated draws do not drift, and y and z return to the start as well.
    int r = Engine::Get().random.Range(kLateralMin, kLateralEnd);
    if (AvalancheObj)
        AvalancheObj->transform().SetLocalPosition(
            glm::vec3(startPosition.x + float(r), startPosition.y, startPosition.z));
}

void AvalancheController::Update() {
    if (!acivated || !AvalancheObj) return;
    Transform& body = AvalancheObj->transform();
    body.Translate(glm::vec3(0, speed * float(Engine::Get().time.deltaTime), 0));
    // Per frame, not per second: the feel is tuned to the 60 frames per second the game asks for.
    if (increaseSpeed) speed += kSpeedUpPerFrame;
}

void AvalancheController::activateAvalanche() {
    started_ = true;
    // Kept as an exact copy: StandDown compares it for equality to tell whether the set-up has
    // been moved along the course since.
    startedAtY_ = transform().position().y;
    TraceHazard("avalanche", "start",
                AvalancheObj ? AvalancheObj->transform().position() : transform().position());
    StartRoutine(cracks());
    StartRoutine(resetPosition());
}

Routine AvalancheController::cracks() {
    ShowGameMessage(kAlertText);
    PlayHazardSound("alert_danger");
    Engine& e = Engine::Get();
    if (HazardInPlay()) e.shake().Shake(kShakePosition, kShakeRotation, kShakeFrequency, kShakeBounces);
    Show(Crack_4, true);
    Show(Crack_1, true);
    Show(AvalancheObj, true);
    if (spray) spray->Play();
    acivated = true;
    PlayHazardSound("cracks");
    e.haptics().Vibrate(kCrackVibrateMs);

    co_await Wait{kSecondCrackDelay};
    Show(Crack_2, true);
    co_await Wait{kThirdCrackDelay};
    Show(Crack_3, true);
    PlayHazardSound("help_voice");
    co_await Wait{kSpeedUpDelay};
    // Reached 2.1 s after the start (0.5 + 0.4 + 1.2). Until the reset at 8.5 s that leaves 384
    // frames at 60 per second, taking the speed from 13 to about 39.9 units per second.
    increaseSpeed = true;
    PlayHazardSound("avalache");
    TraceHazard("avalanche", "speedup", AvalancheObj ? AvalancheObj->transform().position() : glm::vec3(0));
}

void AvalancheController::HideAll() {
    Show(Crack_1, false);
    Show(Crack_2, false);
    Show(Crack_3, false);
    Show(Crack_4, false);
    if (spray) spray->Stop();
    Show(AvalancheObj, false);
}

Routine AvalancheController::resetPosition() {
    co_await Wait{kAvalancheSeconds};
    HideAll();
    speed = kRestSpeed;
    increaseSpeed = false;
    setXPosition();
    acivated = false;
    TraceHazard("avalanche", "reset", AvalancheObj ? AvalancheObj->transform().position() : glm::vec3(0));
}

void AvalancheController::ResetAvlalanche() {
    // The body is hidden and stopped here but not moved; StandDown puts it back.
    if (!AvalancheObj || AvalancheObj->destroyed()) return;
    HideAll();
    increaseSpeed = false;
    speed = kRestSpeed;
    acivated = false;
    TraceHazard("avalanche", "idle", AvalancheObj->transform().position());
}

void AvalancheController::StandDown() {
    // Only an attack on the set-up's present place; one moved on since has not started there.
    if (!started_ || transform().position().y != startedAtY_) return;
    started_ = false;
    // Otherwise a pending resetPosition would still run after the parking and draw a new offset,
    // and cracks could show its later cracks.
    StopAllRoutines();
    if (AvalancheObj) {
        // The lateral offset is kept, so parking takes no draw from the game's random sequence.
        const glm::vec3 at = AvalancheObj->transform().localPosition();
        AvalancheObj->transform().SetLocalPosition({at.x, startPosition.y, startPosition.z});
    }
    transform().SetPosition(restPosition_);
    TraceHazard("avalanche", "parked", transform().position());
}

void AvalancheController::OnStateChanged(GameState s) {
    if (s != GameState::levelIdle) return;
    ResetAvlalanche();
    StandDown();
}

} // namespace sl
