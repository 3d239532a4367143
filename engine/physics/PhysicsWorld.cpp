#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <algorithm>
#include <btBulletDynamicsCommon.h>

namespace sl {

namespace {
constexpr int kMovingBit = 1 << 16; // set on kinematic and dynamic bodies
constexpr int kRayBit = 1 << 17;    // the group of ray queries

btVector3 Bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
glm::vec3 Gl(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

btTransform WorldOf(const Collider& c) {
    const Transform& t = c.transform();
    glm::quat q = t.rotation();
    glm::vec3 p = t.position() + q * (c.center * t.lossyScale());
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), Bt(p));
}
} // namespace

PhysicsWorld::PhysicsWorld()
    : config_(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher_(std::make_unique<btCollisionDispatcher>(config_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      solver_(std::make_unique<btSequentialImpulseConstraintSolver>()),
      world_(std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                       config_.get())) {
    world_->setGravity(Bt(kGravity));
    // Static colliders only refresh their boxes when the game moves them (see MarkDirty).
    world_->setForceUpdateAllAabbs(false);
    colliders_.reserve(4096);
    moving_.reserve(256);
    dirty_.reserve(1024);
    touching_.reserve(256);
    current_.reserve(256);
    entered_.reserve(64);
}

PhysicsWorld::~PhysicsWorld() {
    for (Collider* c : colliders_)
        if (c->inWorld_) world_->removeRigidBody(c->body_.get());
}

void PhysicsWorld::Add(Collider* c) {
    if (c->inWorld_) return;
    GameObject& go = c->gameObject();
    Rigidbody* rb = go.GetComponent<Rigidbody>();
    bool moving = rb != nullptr;
    if (c->body_) {
        // Back from the pool: the same body, placed where its object is now.
        btRigidBody* b = c->body_.get();
        btTransform t = WorldOf(*c);
        b->setWorldTransform(t);
        b->setInterpolationWorldTransform(t);
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        world_->addRigidBody(b, c->group_, c->mask_);
        if (!b->isStaticOrKinematicObject() && rb && !rb->useGravity()) b->setGravity(btVector3(0, 0, 0));
        c->inWorld_ = true;
        colliders_.push_back(c);
        if (moving) moving_.push_back(c);
        return;
    }
    bool dynamic = rb && !rb->isKinematic();

    glm::vec3 s = glm::abs(c->transform().lossyScale());
    switch (c->shape) {
    case Collider::Shape::Box:
        c->shapeData_ = std::make_unique<btBoxShape>(Bt(c->size * s * 0.5f));
        break;
    case Collider::Shape::Sphere:
        c->shapeData_ = std::make_unique<btSphereShape>(c->radius * std::max({s.x, s.y, s.z}));
        break;
    case Collider::Shape::Capsule: {
        float r = c->radius * std::max(s.x, s.z);
        float h = std::max(0.0f, c->height * s.y - 2 * r);
        c->shapeData_ = std::make_unique<btCapsuleShape>(r, h);
        break;
    }
    }
    float mass = dynamic ? std::max(0.001f, rb->mass) : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (dynamic) c->shapeData_->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, c->shapeData_.get(), inertia);
    info.m_startWorldTransform = WorldOf(*c);
    c->body_ = std::make_unique<btRigidBody>(info);
    btRigidBody* b = c->body_.get();
    b->setUserPointer(c);
    int flags = b->getCollisionFlags();
    if (!moving)
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    else if (!dynamic)
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (c->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    b->setCollisionFlags(flags);
    if (moving) b->setActivationState(DISABLE_DEACTIVATION);
    if (rb) b->setDamping(rb->drag, rb->angularDrag);

    int layer = std::clamp(go.layer(), 0, kMaxLayers - 1);
    int group = int(LayerBit(layer)) | (moving ? kMovingBit : 0);
    int mask = moving ? (int(kAllLayers) | kMovingBit | kRayBit) : (kMovingBit | kRayBit);
    c->group_ = group;
    c->mask_ = mask;
    world_->addRigidBody(b, group, mask);
    c->inWorld_ = true;
    if (dynamic && !rb->useGravity()) b->setGravity(btVector3(0, 0, 0));
    colliders_.push_back(c);
    if (moving) moving_.push_back(c);
}

void PhysicsWorld::Remove(Collider* c, bool destroyBody) {
    if (!c->inWorld_) {
        if (destroyBody) {
            c->body_.reset();
            c->shapeData_.reset();
        }
        return;
    }
    world_->removeRigidBody(c->body_.get());
    c->inWorld_ = false;
    if (destroyBody) {
        c->body_.reset();
        c->shapeData_.reset();
    }
    std::erase(colliders_, c);
    std::erase(moving_, c);
    std::erase(dirty_, c);
    c->transformDirty = false;
    // A collider that leaves the world stops touching; re-entering reports an enter again.
    std::erase_if(touching_, [c](const Pair& p) { return p.first == c || p.second == c; });
}

void PhysicsWorld::MarkDirty(Collider* c) {
    if (!c->inWorld_ || c->transformDirty || c->syncing) return;
    c->transformDirty = true;
    dirty_.push_back(c);
}

void PhysicsWorld::SyncBody(Collider* c) {
    btTransform t = WorldOf(*c);
    btRigidBody* b = c->body_.get();
    b->setWorldTransform(t);
    b->setInterpolationWorldTransform(t);
    world_->updateSingleAabb(b);
}

void PhysicsWorld::Step(float seconds) {
    // Colliders the game moved: kinematic bodies follow their transforms, static ones refresh their box.
    for (Collider* c : dirty_) {
        c->transformDirty = false;
        if (!c->inWorld_) continue;
        btRigidBody* b = c->body_.get();
        if (b->isStaticOrKinematicObject())
            SyncBody(c);
        else {
            // The game teleported a dynamic body.
            b->setWorldTransform(WorldOf(*c));
            b->setInterpolationWorldTransform(b->getWorldTransform());
            world_->updateSingleAabb(b);
        }
    }
    dirty_.clear();

    world_->stepSimulation(seconds, 0);

    for (Collider* c : moving_) {
        btRigidBody* b = c->body_.get();
        if (!c->inWorld_ || b->isStaticOrKinematicObject()) continue;
        const btTransform& t = b->getWorldTransform();
        btQuaternion q = t.getRotation();
        glm::quat rot(q.w(), q.x(), q.y(), q.z());
        Transform& tr = c->transform();
        c->syncing = true;
        tr.SetRotation(rot);
        tr.SetPosition(Gl(t.getOrigin()) - rot * (c->center * tr.lossyScale()));
        c->syncing = false;
    }

    // Pairs touching now, ordered, compared with the last step's to find the enters.
    current_.clear();
    int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        bool touching = false;
        for (int k = 0; k < m->getNumContacts(); ++k)
            if (m->getContactPoint(k).getDistance() <= 0.0f) {
                touching = true;
                break;
            }
        if (!touching) continue;
        auto* a = static_cast<Collider*>(m->getBody0()->getUserPointer());
        auto* b = static_cast<Collider*>(m->getBody1()->getUserPointer());
        if (!a || !b || !(a->isTrigger || b->isTrigger)) continue;
        current_.push_back(a < b ? Pair{a, b} : Pair{b, a});
    }
    std::sort(current_.begin(), current_.end());
    current_.erase(std::unique(current_.begin(), current_.end()), current_.end());
    entered_.clear();
    std::set_difference(current_.begin(), current_.end(), touching_.begin(), touching_.end(),
                        std::back_inserter(entered_));
    touching_.swap(current_);
    // Delivered in creation order, not by address: the heap's layout must not change what a seeded run
    // does or traces.
    for (Pair& p : entered_)
        if (p.second->creationSeq() < p.first->creationSeq()) std::swap(p.first, p.second);
    std::sort(entered_.begin(), entered_.end(), [](const Pair& x, const Pair& y) {
        if (x.first->creationSeq() != y.first->creationSeq()) return x.first->creationSeq() < y.first->creationSeq();
        return x.second->creationSeq() < y.second->creationSeq();
    });

    for (const Pair& p : entered_) {
        // A contact handler may switch colliders off; later pairs check that both are still there.
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? p.first : p.second;
            Collider* other = side == 0 ? p.second : p.first;
            if (!self->inWorld() || !other->inWorld()) break;
            GameObject& go = self->gameObject();
            const auto& comps = go.components();
            for (size_t i = 0; i < comps.size(); ++i) {
                Component* comp = comps[i].get();
                if (comp->isActiveAndEnabled()) comp->OnTriggerEnter(*other);
                if (!self->inWorld() || !other->inWorld()) break;
            }
        }
        ++enters_;
    }
}

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           uint32_t layerMask, RaycastHit* hit, bool hitTriggers) const {
    glm::vec3 d = glm::length(direction) > 0 ? glm::normalize(direction) : glm::vec3(0, 0, 1);
    btVector3 from = Bt(origin), to = Bt(origin + d * maxDistance);
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        bool triggers = true;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
            auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (!triggers && (obj->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE))
                return false;
            return true;
        }
    } cb(from, to);
    cb.triggers = hitTriggers;
    cb.m_collisionFilterGroup = kRayBit;
    cb.m_collisionFilterMask = int(layerMask & kAllLayers);
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    world_->rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    if (hit) {
        hit->collider = static_cast<Collider*>(cb.m_collisionObject->getUserPointer());
        hit->point = Gl(cb.m_hitPointWorld);
        hit->normal = Gl(cb.m_hitNormalWorld);
        hit->distance = cb.m_closestHitFraction * maxDistance;
    }
    return true;
}

} // namespace sl
