/*
 * Takes a gem from first touch to its return. The trigger callback only sets a flag; Update then
 * disables the trigger, moves the gem toward the skier and, once close enough, plays the effects,
 * hides the mesh and starts the timed routine that ends in resetGem.
 */
#include "course/GemController.h"

#include "audio/AudioManager.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"

namespace sl {

void GemController::Awake() {
    startPos = transform().localPosition();
    trigger_ = gameObject().GetComponent<Collider>();
}

void GemController::Start() {
    player = Engine::Get().FindWithTag("Player");
    meshR = gameObject().GetComponent<MeshRenderer>();
    collidedWithPlayer = false;
    pickedUp = false;
    effect1Particle = effect1 ? effect1->GetComponent<ParticleSystem>() : nullptr;
    if (effect1Particle) effect1Particle->Stop();
    audioM = Engine::Get().FindObjectOfType<AudioManager>();
}

void GemController::OnTriggerEnter(Collider& other) {
    if (other.gameObject().CompareTag("Player")) collidedWithPlayer = true;
}

bool GemController::countable() const {
    return trigger_ && trigger_->inWorld();
}

void GemController::Update() {
    if (!collidedWithPlayer) return;
    // Taken out after the touch was delivered to both sides, so the skier has counted it once.
    if (trigger_ && trigger_->enabled()) trigger_->SetEnabled(false);
    if (!player || player->destroyed()) return;

    glm::vec3 target = player->transform().position();
    glm::vec3 pos = transform().position();
    // A touched gem moves only while strictly uphill of the skier, so one that has landed exactly
    // on the target rests until the skier moves downhill.
    if (!(pos.y > target.y)) return;

    float step = moveSpeed * float(Engine::Get().time.deltaTime);
    glm::vec3 d = target - pos;
    float dist = glm::length(d);
    // Snapping to a target within one step prevents overshoot: at speed 10 and a 0.02 s frame the
    // step is 0.2, so a gem 0.15 away arrives exactly.
    pos = (dist <= step || dist == 0.0f) ? target : pos + d / dist * step;
    transform().SetPosition(pos);

    if (glm::length(target - pos) < kPickupDistance && !pickedUp) {
        if (effect1Particle) effect1Particle->Play();
        if (audioM) audioM->Play("pickup");
        pickedUp = true;
        if (meshR) meshR->SetEnabled(false);
        resetRoutine_ = StartRoutine(resetG());
    }
}

Routine GemController::resetG() {
    co_await Wait{kResetDelay};
    // Cleared first so that resetGem does not try to stop the routine it is called from.
    resetRoutine_ = 0;
    resetGem();
}

void GemController::resetGem() {
    // A reset from outside (the segment reused) supersedes a pending one.
    if (resetRoutine_) {
        StopRoutine(resetRoutine_);
        resetRoutine_ = 0;
    }
    collidedWithPlayer = false;
    pickedUp = false;
    if (meshR) meshR->SetEnabled(true);
    transform().SetLocalPosition(startPos);
    if (trigger_) trigger_->SetEnabled(true);
}

} // namespace sl
