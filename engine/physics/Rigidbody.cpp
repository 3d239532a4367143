/*
 * Passes velocities, forces and gravity on to the Bullet body owned by the object's collider;
 * there is no body here. Without one, velocities read as zero and forces are dropped. A kinematic
 * switch rebuilds the body first and then applies gravity to the new one.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

namespace sl {

namespace {
btVector3 Bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
glm::vec3 Gl(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
} // namespace

Collider* Rigidbody::collider() const {
    return gameObject().GetComponent<Collider>();
}

void Rigidbody::OnEnable() {
    // The collider may have been built as static before this component was there; rebuilding makes
    // it a moving body.
    if (Collider* c = collider(); c && c->inWorld()) c->Rebuild();
    Apply();
}

void Rigidbody::SetKinematic(bool k) {
    if (kinematic_ == k) return;
    kinematic_ = k;
    // Switching between kinematic and dynamic changes the body's mass and flags: rebuild it.
    if (Collider* c = collider()) c->Rebuild();
    Apply();
}

void Rigidbody::SetUseGravity(bool g) {
    gravity_ = g;
    Apply();
}

void Rigidbody::Apply() {
    Collider* c = collider();
    if (!c || !c->body()) return;
    btRigidBody* b = c->body();
    if (!kinematic_) b->setGravity(gravity_ ? Bt(PhysicsWorld::kGravity) : btVector3(0, 0, 0));
}

glm::vec3 Rigidbody::velocity() const {
    Collider* c = collider();
    return c && c->body() ? Gl(c->body()->getLinearVelocity()) : glm::vec3(0);
}

void Rigidbody::SetVelocity(const glm::vec3& v) {
    if (Collider* c = collider(); c && c->body()) c->body()->setLinearVelocity(Bt(v));
}

glm::vec3 Rigidbody::angularVelocity() const {
    Collider* c = collider();
    return c && c->body() ? Gl(c->body()->getAngularVelocity()) : glm::vec3(0);
}

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    if (Collider* c = collider(); c && c->body()) c->body()->setAngularVelocity(Bt(w));
}

void Rigidbody::AddForce(const glm::vec3& f, ForceMode mode) {
    Collider* c = collider();
    if (!c || !c->body() || kinematic_) return;
    btRigidBody* b = c->body();
    // With mass 2, f = 10 and a step of 0.02 s, Force adds 10 / 2 * 0.02 = 0.1 to the speed during
    // the next step, Impulse adds 5 at once, and VelocityChange adds 10 whatever the mass.
    switch (mode) {
    case ForceMode::Force:
        b->applyCentralForce(Bt(f));
        break;
    case ForceMode::Impulse:
        b->applyCentralImpulse(Bt(f));
        break;
    case ForceMode::VelocityChange:
        b->setLinearVelocity(b->getLinearVelocity() + Bt(f));
        break;
    }
}

void Rigidbody::AddTorque(const glm::vec3& t, ForceMode mode) {
    Collider* c = collider();
    if (!c || !c->body() || kinematic_) return;
    btRigidBody* b = c->body();
    // Works like AddForce, but the moment of inertia takes the place of mass, so the collider's
    // shape matters too, except for VelocityChange.
    switch (mode) {
    case ForceMode::Force:
        b->applyTorque(Bt(t));
        break;
    case ForceMode::Impulse:
        b->applyTorqueImpulse(Bt(t));
        break;
    case ForceMode::VelocityChange:
        b->setAngularVelocity(b->getAngularVelocity() + Bt(t));
        break;
    }
}

void Rigidbody::Halt() {
    SetVelocity(glm::vec3(0));
    SetAngularVelocity(glm::vec3(0));
}

} // namespace sl
