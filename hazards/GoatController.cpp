/*
 * Drives a goat that stands, trots and then charges at the skier, decided afresh each frame from
 * their positions. Update first secures a target, then chooses by height difference, side and
 * distance, and turns the goat before moving it, because the move follows the goat's own forward
 * axis. Once attacking is set, the code here does not clear it, so a charging goat runs on even
 * when the skier is far above. setAttackDone ends all of this by making Update return early.
 */
#include "hazards/GoatController.h"

#include "engine/core/Engine.h"
#include "engine/fx/Animator.h"
#include "engine/fx/ParticleSystem.h"
#include "hazards/HazardTrace.h"

#include <algorithm>
#include <glm/gtc/quaternion.hpp>

namespace sl {

namespace {
const std::string kRunTrigger = "run";
const std::string kAttackTrigger = "attack";
constexpr glm::vec3 kWorldUp{0, 1, 0};

void PlaySnow(ParticleSystem* p) {
    // Update asks for snow on every moving frame; the test keeps it from calling Play again on a
    // system that is already running.
    if (p && !p->isPlaying()) p->Play();
}
void StopSnow(ParticleSystem* p) {
    if (p && p->isPlaying()) p->Stop();
}
} // namespace

void GoatController::Awake() {
    if (snowParticle) snowParticle->Stop();
}

void GoatController::Start() {
    attackDone = false;
}

void GoatController::setAttackDone() {
    attackDone = true;
    if (snowParticle) snowParticle->Stop();
    TraceHazard("goat", "done", transform().position());
}

bool GoatController::FindTarget() {
    // A target assigned from elsewhere has no life token and is kept as it is; one found by tag is
    // kept only while its token has not expired.
    if (target && (!foundTarget_ || !targetLife_.expired())) return true;
    // A goat on a pooled segment may outlive the skier it found; look the new one up.
    target = nullptr;
    GameObject* skier = Engine::Get().FindWithTag("Player");
    if (!skier) return false;
    target = &skier->transform();
    // Any component of the skier's object dies with it.
    foundTarget_ = !skier->components().empty();
    if (foundTarget_) targetLife_ = skier->components().front()->lifeToken();
    return true;
}

void GoatController::TurnTowardTarget(const glm::vec3& self, const glm::vec3& skier, float dt) {
    // The z difference is dropped, so the goat turns only within the x-y plane.
    glm::vec3 toward(skier.x - self.x, skier.y - self.y, 0.0f);
    if (glm::length(toward) < 1e-5f) return;
    Transform& t = transform();
    glm::quat look = LookRotation(toward, kWorldUp);
    // The blend is capped at 1 so a long frame cannot turn past the skier: at a rotationSpeed of
    // 5, 0.1 s gives 0.5, while 0.3 s would give 1.5.
    glm::quat q = glm::slerp(t.rotation(), look, std::min(1.0f, rotationSpeed * dt));
    // The turn stays in the slope plane even where the look rotation rolls over (straight up or down
    // the slope), so the goat never runs into the snow or off it.
    glm::vec3 f = q * glm::vec3(0, 0, 1);
    f.z = 0;
    // If almost nothing is left after z is removed, there is no direction to look along, and the
    // blended rotation is used unflattened.
    if (glm::length(f) > 1e-5f) q = LookRotation(f, kWorldUp);
    t.SetRotation(q);
}

void GoatController::MoveForward(float unitsPerSecond, float dt) {
    transform().Translate(glm::vec3(0, 0, unitsPerSecond * dt));
}

void GoatController::Update() {
    if (attackDone) return;
    if (!FindTarget()) return;
    float dt = float(Engine::Get().time.deltaTime);
    glm::vec3 self = transform().position();
    glm::vec3 skier = target->position();
    distanceToTarget = glm::distance(self, skier);
    // Positive while the skier is still higher up than the goat.
    yDistanceToTarget = skier.y - self.y;

    if (yDistanceToTarget >= kApproachZone) {
        StopSnow(snowParticle);
        if (attacking) {
            TurnTowardTarget(self, skier, dt);
            MoveForward(kChargeSpeed, dt);
        }
        trotting_ = attacking;
        return;
    }
    // The goat must be flagged as a right-hand one and have the larger x: at x 3 it goes for a
    // skier at 2, but stands still for one at 3 or 4.
    if (!isRightPositionGoat || !(self.x > skier.x)) {
        trotting_ = false;
        return;
    }
    TurnTowardTarget(self, skier, dt);
    if (distanceToTarget < kChargeDistance) {
        MoveForward(kChargeSpeed, dt);
        PlaySnow(snowParticle);
        // Runs on the first charging frame only. The trot sets the run trigger every frame, so one
        // may still be pending and is cleared to keep it from following the attack.
        if (!attacking) {
            if (anim) anim->SetTrigger(kAttackTrigger);
            attacking = true;
            if (anim) anim->ResetTrigger(kRunTrigger);
            TraceHazard("goat", "charge", self);
        }
    } else {
        MoveForward(kTrotSpeed, dt);
        if (anim) anim->SetTrigger(kRunTrigger);
        PlaySnow(snowParticle);
        // trotting_ still holds the previous frame's value here, so the trace marks only the start
        // of a trot; it is updated last for that reason.
        if (!trotting_) TraceHazard("goat", "trot", self);
    }
    trotting_ = true;
}

} // namespace sl
