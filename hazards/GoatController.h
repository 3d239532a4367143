#pragma once
// A goat beside the course that charges the skier from the side. Every frame it measures where the
// skier is: once the skier is less than 8 units up the slope from it (or below it) and the goat stands
// on the skier's +X side, it turns toward the skier and trots, and charges from 3 units on. A charging
// goat keeps charging whenever it is 8 or more units below the skier. The skier tells it when its hit
// volume has struck, after which it never moves again.
#include "engine/core/Component.h"

#include <glm/glm.hpp>
#include <memory>

namespace sl {

class Animator;
class ParticleSystem;

class GoatController : public Component {
  public:
    static constexpr float kApproachZone = 8.0f;   // units: the goat waits while this far below the skier
    static constexpr float kChargeDistance = 3.0f; // units
    static constexpr float kTrotSpeed = 5.0f;      // units per second
    static constexpr float kChargeSpeed = 15.0f;   // units per second

    // Fields in their declaration order; target, isRightPositionGoat, anim and snowParticle are the
    // scene's.
    Transform* target = nullptr;
    bool isRightPositionGoat = false;
    Animator* anim = nullptr;
    float rotationSpeed = 6; // fraction of the remaining turn per second
    float yDistanceToTarget = 0;
    float distanceToTarget = 0;
    bool attacking = false;
    bool attackDone = false;
    ParticleSystem* snowParticle = nullptr;

    unsigned framePhases() const override { return kUpdate; }
    void Awake() override;
    void Start() override;
    void Update() override;

    // The goat's hit volume has struck the skier: it stops for good and its snow stops.
    void setAttackDone();

  private:
    void TurnTowardTarget(const glm::vec3& self, const glm::vec3& skier, float dt);
    void MoveForward(float unitsPerSecond, float dt);
    bool FindTarget();

    // The skier found by tag when the scene left the target empty; its components' life tells when a
    // reloaded scene has replaced it.
    std::weak_ptr<const bool> targetLife_;
    bool foundTarget_ = false;
    bool trotting_ = false; // for the trace: a trot or charge starts after a standstill
};

} // namespace sl
