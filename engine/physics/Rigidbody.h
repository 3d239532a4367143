#pragma once
// A physics body on an object that has a Collider: kinematic bodies follow their transform (the game
// moves them), dynamic bodies are moved by gravity, impulses and torques and drive their transform.
#include "engine/core/Component.h"

#include <glm/glm.hpp>

namespace sl {

class Collider;

class Rigidbody : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    enum class ForceMode { Force, Impulse, VelocityChange };
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;

    bool isKinematic() const { return kinematic_; }
    void SetKinematic(bool k);
    bool useGravity() const { return gravity_; }
    void SetUseGravity(bool g);
    // Initial values before the body enters the world.
    void Configure(bool kinematic, bool gravity) {
        kinematic_ = kinematic;
        gravity_ = gravity;
    }

    glm::vec3 velocity() const;
    void SetVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;
    void SetAngularVelocity(const glm::vec3& w);
    void AddForce(const glm::vec3& f, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& t, ForceMode mode = ForceMode::Force);
    // Stops every motion at once.
    void Halt();

    Collider* collider() const;
    // A body added after its collider turns the collider from static into a moving one.
    void OnEnable() override;

  private:
    void Apply();
    bool kinematic_ = true;
    bool gravity_ = false;
};

} // namespace sl
