#pragma once
// A gem on a ground segment. The skier counts it on its tag the moment it touches it; this component
// gives the visible pickup: the gem flies after the skier, bursts with a sound when it reaches it and
// is back in its place 3 s later. From the frame after the first touch until its reset the gem's
// trigger is out of the physics world, so a gem that catches up with a stopped skier is not counted
// a second time.
#include "engine/core/Component.h"

#include <glm/glm.hpp>

namespace sl {

class AudioManager;
class Collider;
class GameObject;
class MeshRenderer;
class ParticleSystem;

class GemController : public Component {
  public:
    unsigned framePhases() const override { return kUpdate; }

    static constexpr float kPickupDistance = 0.04f; // units: the gem has reached the skier
    static constexpr double kResetDelay = 3.0;      // seconds from the pickup to the reset

    GameObject* player = nullptr;
    float moveSpeed = 10; // units per second
    GameObject* effect1 = nullptr;
    bool collidedWithPlayer = false;
    bool pickedUp = false;
    ParticleSystem* effect1Particle = nullptr;
    glm::vec3 startPos{0};
    MeshRenderer* meshR = nullptr;
    AudioManager* audioM = nullptr;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;

    void resetGem();
    // Whether a touch now would count: the trigger is in the world.
    bool countable() const;

  private:
    Routine resetG();
    Collider* trigger_ = nullptr;
    uint64_t resetRoutine_ = 0;
};

} // namespace sl
