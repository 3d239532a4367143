#pragma once
// A collision volume on a game object: a box, sphere or capsule (along local Y), solid or a trigger.
// Without a Rigidbody on its object the collider is static: it never moves by physics, but the game may
// move it (pooled segments) and its broadphase box follows after each move.
#include "engine/core/Component.h"

#include <glm/glm.hpp>
#include <memory>

class btRigidBody;
class btCollisionShape;

namespace sl {

class Rigidbody;

class Collider : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    enum class Shape { Box, Sphere, Capsule };
    Shape shape = Shape::Box;
    glm::vec3 center{0};
    glm::vec3 size{1};   // box: full extents
    float radius = 0.5f; // sphere, capsule
    float height = 2.0f; // capsule: total height along local Y
    bool isTrigger = false;
    // A solid body whose touches of other solids are reported as trigger contacts too (a tumbling skier
    // still meets trees).
    bool reportsContacts = false;

    Collider();
    ~Collider() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnTransformChanged() override;
    bool listensToTransform() const override { return true; }

    Rigidbody* attachedRigidbody() const;
    bool inWorld() const { return inWorld_; }
    // Physics internals.
    btRigidBody* body() const { return body_.get(); }
    void Rebuild();
    bool transformDirty = false;
    bool syncing = false; // the physics step is writing the transform back

  private:
    friend class PhysicsWorld;
    std::unique_ptr<btCollisionShape> shapeData_;
    std::unique_ptr<btRigidBody> body_; // kept while out of the world, so reactivating allocates nothing
    bool inWorld_ = false;
    int group_ = 0, mask_ = 0;
};

} // namespace sl
