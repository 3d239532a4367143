/*
 * Joins a collider's component life to the physics world: enabling adds it and starts listening to
 * the transform, disabling undoes both but leaves the Bullet body for reuse. Moves made by the
 * game are only queued here and take effect in the next physics step.
 */
#include "engine/physics/Collider.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>

namespace sl {

Collider::Collider() = default;
Collider::~Collider() {
    if (body_)
        if (Engine* e = Engine::Current()) e->physics().Remove(this, true);
}

void Collider::OnEnable() {
    Engine* e = Engine::Current();
    if (!e) return;
    gameObject().ListenToTransform(this);
    e->physics().Add(this);
}

void Collider::OnDisable() {
    Engine* e = Engine::Current();
    if (!e) return;
    gameObject().StopListeningToTransform(this);
    e->physics().Remove(this);
}

void Collider::OnDestroy() {
    OnDisable();
}

void Collider::OnTransformChanged() {
    // The step's own write-back also changes the transform; without the syncing test it would
    // queue the body as if the game had moved it.
    if (!inWorld_ || syncing) return;
    if (Engine* e = Engine::Current()) e->physics().MarkDirty(this);
}

Rigidbody* Collider::attachedRigidbody() const {
    return gameObject().GetComponent<Rigidbody>();
}

void Collider::Rebuild() {
    if (!inWorld_) return;
    Engine* e = Engine::Current();
    if (!e) return;
    // Add reads shape, mass and flags only when there is no body, so the old one has to be
    // destroyed first.
    e->physics().Remove(this, true);
    e->physics().Add(this);
}

} // namespace sl
