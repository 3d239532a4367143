#pragma once
// The Bullet world: trigger volumes reporting contacts by tag, ray casts against a layer mask, and
// bodies. Filter groups are set explicitly: static colliders never pair with each other, everything
// that moves pairs with everything, and rays see every layer in their mask.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btDbvtBroadphase;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;

namespace sl {

class Collider;

struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0};
    glm::vec3 normal{0};
    float distance = 0;
};

constexpr uint32_t LayerBit(int layer) {
    return 1u << uint32_t(layer);
}
constexpr uint32_t kAllLayers = 0xFFFFu;

class PhysicsWorld {
  public:
    static constexpr int kMaxLayers = 16;
    // A slope of about 20 degrees: down the slope (-Y) and into it (+Z), in m/s^2.
    static constexpr glm::vec3 kGravity{0.0f, -3.4f, 9.2f};

    PhysicsWorld();
    ~PhysicsWorld();

    // Moves kinematic and moved static colliders, steps the bodies, writes dynamic bodies back to their
    // transforms and delivers trigger enters.
    void Step(float seconds);

    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, uint32_t layerMask,
                 RaycastHit* hit = nullptr, bool hitTriggers = true) const;

    // Internals for Collider and Rigidbody.
    void Add(Collider* c);
    // Takes a collider out of the world; its body is kept for a later Add unless `destroyBody`.
    void Remove(Collider* c, bool destroyBody = false);
    void MarkDirty(Collider* c);
    size_t colliderCount() const { return colliders_.size(); }
    uint64_t triggerEnters() const { return enters_; }

  private:
    void SyncBody(Collider* c);
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;

    std::vector<Collider*> colliders_;
    std::vector<Collider*> moving_; // kinematic and dynamic
    std::vector<Collider*> dirty_;  // static colliders moved since the last step
  public:
    struct Touch {
        Collider* a;
        Collider* b;
        int missed; // frames without contact points; -1 in a fresh list for "in contact, not overlapping"
    };

  private:
    using Pair = std::pair<Collider*, Collider*>;
    std::vector<Touch> touching_, current_, next_;
    std::vector<Pair> entered_;
    uint64_t enters_ = 0;
};

} // namespace sl
