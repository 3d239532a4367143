/*
 * Runs Bullet for the engine's colliders: bodies are built from collider settings, moved to match
 * transforms the game changed, stepped, and written back to the transforms when dynamic. Colliders
 * own their bodies while this world keeps plain pointers to those inside it, so Remove has to run
 * before a body dies. After each step Bullet's contacts are merged with the pairs that were
 * touching before, and new overlaps are reported to both objects. Ray casts use Bullet to find
 * candidate boxes and then test the exact shapes here.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace sl {

namespace {
// The broadphase files a collider anew each time it moves between its trees of moving and of resting
// colliders, and every pooled collider that wakes gets a new proxy: Bullet's small blocks are kept
// for reuse, so play reaches a steady state with no heap traffic.
constexpr size_t kSmallBlockBytes = 160; // tree nodes and proxies with their alignment padding fit

// Sits directly in front of the memory handed out. The alignment also makes it 16 bytes long, so
// the memory behind it is 16-byte aligned whenever the raw block is.
struct alignas(16) BlockHeader {
    size_t small; // 1 when the block belongs to the free list
};
// Laid over the header while a block is free, so the link overwrites the small flag.
struct FreeBlock {
    FreeBlock* next;
};
FreeBlock* gFreeSmall = nullptr;
std::mutex gFreeSmallMutex;

void* PooledAlloc(size_t size) {
    const bool small = size <= kSmallBlockBytes;
    void* raw = nullptr;
    if (small) {
        std::lock_guard<std::mutex> lock(gFreeSmallMutex);
        if (gFreeSmall) {
            raw = gFreeSmall;
            gFreeSmall = gFreeSmall->next;
        }
    }
    // Every small block has the full 160 bytes whatever was asked for, so any free one suits any
    // small request: 40 bytes and 150 bytes both take 16 + 160 = 176.
    if (!raw) raw = std::malloc(sizeof(BlockHeader) + (small ? kSmallBlockBytes : size));
    if (!raw) return nullptr;
    // Needed for reused blocks too, because the free list's link was stored over this field.
    static_cast<BlockHeader*>(raw)->small = small ? 1 : 0;
    return static_cast<BlockHeader*>(raw) + 1;
}

void PooledFree(void* p) {
    if (!p) return;
    BlockHeader* h = static_cast<BlockHeader*>(p) - 1;
    if (!h->small) {
        std::free(h);
        return;
    }
    // Small blocks are not given back to the heap, so the list holds as many as were ever in use
    // at once. Bullet may call from several threads, hence the lock.
    std::lock_guard<std::mutex> lock(gFreeSmallMutex);
    FreeBlock* f = reinterpret_cast<FreeBlock*>(h);
    f->next = gFreeSmall;
    gFreeSmall = f;
}

// Installed before anything of Bullet's is made, so every block it frees came from PooledAlloc.
const bool gPooledAllocInstalled = [] {
    btAlignedAllocSetCustom(PooledAlloc, PooledFree);
    return true;
}();

constexpr int kContactGraceFrames = 2; // frames a touching pair may go without contact points
// Layers take bits 0 to 15, so these two bits start above them and can't be mistaken for a layer.
constexpr int kMovingBit = 1 << 16;    // set on kinematic and dynamic bodies
constexpr int kRayBit = 1 << 17;       // the group of ray queries

btVector3 Bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
glm::vec3 Gl(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

// Orders pairs by address, which is enough to merge two lists. The missed count is left out so
// that the same pair compares equal in both.
bool PairLess(const PhysicsWorld::Touch& x, const PhysicsWorld::Touch& y) {
    return x.a != y.a ? x.a < y.a : x.b < y.b;
}

// Gives the pose of the shape's centre, not of the object: the local centre is scaled, rotated and
// then added to the position. An unrotated object at (5,0,0) with scale 2 and centre (0,1,0) gives
// (5,2,0). Bullet's quaternion takes w last.
btTransform WorldOf(const Collider& c) {
    const Transform& t = c.transform();
    glm::quat q = t.rotation();
    glm::vec3 p = t.position() + q * (c.center * t.lossyScale());
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), Bt(p));
}
} // namespace

// The Bullet objects are declared in the order they depend on each other, so world_, which points
// at the other four, is destroyed first.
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
    next_.reserve(256);
    entered_.reserve(64);
}

// Bodies belong to their colliders and are only detached here. Bullet's own world destructor walks
// whatever is still inside, so nothing may be left for it.
PhysicsWorld::~PhysicsWorld() {
    for (Collider* c : colliders_)
        if (c->inWorld_) world_->removeRigidBody(c->body_.get());
}

// Takes one of two paths: a kept body is put back as it was built, while a missing one is built
// from the collider's current settings. A changed size, scale, mass or layer therefore needs
// Rebuild. A collider already inside is ignored, which keeps the lists free of duplicates.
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
        // Otherwise the speed it had when it left the world would carry on.
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        world_->addRigidBody(b, c->group_, c->mask_);
        // addRigidBody gives a dynamic body the world's gravity, so switching it off has to come
        // afterwards.
        if (!b->isStaticOrKinematicObject() && rb && !rb->useGravity()) b->setGravity(btVector3(0, 0, 0));
        c->inWorld_ = true;
        colliders_.push_back(c);
        if (moving) moving_.push_back(c);
        return;
    }
    bool dynamic = rb && !rb->isKinematic();

    // A mirrored object has a negative scale, which would give negative extents.
    glm::vec3 s = glm::abs(c->transform().lossyScale());
    switch (c->shape) {
    case Collider::Shape::Box:
        c->shapeData_ = std::make_unique<btBoxShape>(Bt(c->size * s * 0.5f));
        break;
    case Collider::Shape::Sphere:
        c->shapeData_ = std::make_unique<btSphereShape>(c->radius * std::max({s.x, s.y, s.z}));
        break;
    case Collider::Shape::Capsule: {
        // Bullet wants the length between the cap centres, not the total height. Height 2 and
        // radius 0.5 at scale 1 give r = 0.5 and h = 1. With x scaled by 5, r = 2.5 and h would be
        // 2 - 5 = -3, so it is held at 0 and the capsule becomes a sphere.
        float r = c->radius * std::max(s.x, s.z);
        float h = std::max(0.0f, c->height * s.y - 2 * r);
        c->shapeData_ = std::make_unique<btCapsuleShape>(r, h);
        break;
    }
    }
    // Bullet takes a mass of zero to mean immovable, so a dynamic body gets at least a tiny mass,
    // and static and kinematic ones get zero.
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
    // Contact points are still made for a trigger, which Step relies on, but nothing is pushed
    // apart.
    if (c->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    b->setCollisionFlags(flags);
    // Bullet skips pairs in which neither body is active, and static bodies don't count as active,
    // so a sleeping mover would stop making contacts.
    if (moving) b->setActivationState(DISABLE_DEACTIVATION);
    if (rb) b->setDamping(rb->drag, rb->angularDrag);

    int layer = std::clamp(go.layer(), 0, kMaxLayers - 1);
    int group = int(LayerBit(layer)) | (moving ? kMovingBit : 0);
    // Bullet pairs two bodies only if each one's group is in the other's mask. On layer 3 a static
    // collider has group 8 and a moving one 8 + 65536. The static mask holds just the moving and
    // ray bits, so static meets moving, but static against static gives 8 & mask = 0.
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
            // The body points at the shape, so it goes first.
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
    std::erase_if(touching_, [c](const Touch& p) { return p.a == c || p.b == c; });
}

void PhysicsWorld::MarkDirty(Collider* c) {
    // The flag keeps one entry in the list however often the collider moves before the next step.
    if (!c->inWorld_ || c->transformDirty || c->syncing) return;
    c->transformDirty = true;
    dirty_.push_back(c);
}

void PhysicsWorld::SyncBody(Collider* c) {
    btTransform t = WorldOf(*c);
    btRigidBody* b = c->body_.get();
    b->setWorldTransform(t);
    b->setInterpolationWorldTransform(t);
    // The world doesn't refresh the boxes of inactive bodies by itself, so without this a moved
    // static collider would still be found at its old place.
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
            // Velocity is left alone, so the body goes on from the new place at its old speed.
            b->setInterpolationWorldTransform(b->getWorldTransform());
            world_->updateSingleAabb(b);
        }
    }
    dirty_.clear();

    // With zero substeps Bullet takes a single step of exactly this length instead of splitting it
    // into fixed ones, so the poses read below are not interpolated.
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
        // Undoes WorldOf: a body at (5,2,0) with centre (0,1,0) and scale 2 puts the object back
        // at (5,0,0).
        tr.SetPosition(Gl(t.getOrigin()) - rot * (c->center * tr.lossyScale()));
        c->syncing = false;
    }

    // Pairs in contact now. A pair enters when its shapes first overlap; it stays touching while Bullet
    // keeps contact points for it, and a pair that loses them for a frame or two is kept, because a
    // moving body's contact points are dropped and made anew as it slides along.
    current_.clear();
    int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        // A manifold exists as soon as the two boxes overlap, even when the shapes are apart.
        if (m->getNumContacts() == 0) continue;
        auto* a = static_cast<Collider*>(m->getBody0()->getUserPointer());
        auto* b = static_cast<Collider*>(m->getBody1()->getUserPointer());
        if (!a || !b || !(a->isTrigger || b->isTrigger || a->reportsContacts || b->reportsContacts)) continue;
        bool overlapping = false;
        for (int k = 0; k < m->getNumContacts(); ++k)
            if (m->getContactPoint(k).getDistance() <= 0.0f) {
                overlapping = true;
                break;
            }
        // The lower address goes first, so a pair has the same form whichever way round Bullet
        // lists it.
        current_.push_back({a < b ? a : b, a < b ? b : a, overlapping ? 0 : -1});
    }
    std::sort(current_.begin(), current_.end(), PairLess);
    entered_.clear();
    next_.clear();
    size_t i = 0, j = 0;
    // Walks both sorted lists together, taking the smaller head each time. If neither head is
    // smaller, the pair is in both.
    while (i < current_.size() || j < touching_.size()) {
        bool takeCurrent =
            j >= touching_.size() || (i < current_.size() && PairLess(current_[i], touching_[j]));
        bool takeTouching =
            i >= current_.size() || (j < touching_.size() && PairLess(touching_[j], current_[i]));
        if (!takeCurrent && !takeTouching) { // in both: still touching
            // Any contact point is enough to stay touching, even without overlap; overlap is only
            // asked for on entering. The missed count starts again from 0.
            next_.push_back({current_[i].a, current_[i].b, 0});
            ++i;
            ++j;
        } else if (takeCurrent) {
            // A pair that is merely close is not stored, so it can still enter in a later frame.
            if (current_[i].missed == 0) { // newly overlapping
                next_.push_back({current_[i].a, current_[i].b, 0});
                entered_.push_back({current_[i].a, current_[i].b});
            }
            // Duplicates of a pair (several manifolds) are skipped.
            Collider *a = current_[i].a, *b = current_[i].b;
            while (i < current_.size() && current_[i].a == a && current_[i].b == b)
                ++i;
            continue;
        } else {
            Touch t = touching_[j++];
            // With a grace of 2, a pair is kept at missed 1 and 2 and dropped at 3; touching again
            // after that counts as a new enter.
            if (++t.missed <= kContactGraceFrames) next_.push_back(t);
        }
    }
    touching_.swap(next_);
    // Delivered in creation order, not by address: the heap's layout must not change what a seeded run
    // does or traces.
    for (Pair& p : entered_)
        if (p.second->creationSeq() < p.first->creationSeq()) std::swap(p.first, p.second);
    std::sort(entered_.begin(), entered_.end(), [](const Pair& x, const Pair& y) {
        if (x.first->creationSeq() != y.first->creationSeq())
            return x.first->creationSeq() < y.first->creationSeq();
        return x.second->creationSeq() < y.second->creationSeq();
    });

    // Handlers come last because they may add, remove or move colliders, and the loops over those
    // lists are finished by now. A move made in a handler waits for the next step.
    for (const Pair& p : entered_) {
        // A contact handler may switch colliders off; later pairs check that both are still there.
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? p.first : p.second;
            Collider* other = side == 0 ? p.second : p.first;
            // Also ends the pair when the first side's handler switched either collider off, so
            // the second side is then not told.
            if (!self->inWorld() || !other->inWorld()) break;
            GameObject& go = self->gameObject();
            const auto& comps = go.components();
            // The size is read anew each round, since a handler may change the object's
            // components.
            for (size_t i = 0; i < comps.size(); ++i) {
                Component* comp = comps[i].get();
                if (comp->isActiveAndEnabled()) comp->OnTriggerEnter(*other);
                if (!self->inWorld() || !other->inWorld()) break;
            }
        }
        ++enters_;
    }
}

namespace {

// Exact ray tests in a collider's own frame: Bullet's convex-cast ray test loses precision against long
// flat boxes like the course's ground, so the broadphase only finds candidates and these decide.
bool RayBox(const glm::vec3& o, const glm::vec3& d, const glm::vec3& half, float& tHit, glm::vec3& n) {
    // Narrows the span of the ray inside the box, one axis at a time. tHit comes in as the
    // farthest distance allowed and leaves as the entry distance. From (-3,0,0) along +X against
    // half extents of 1, the X faces lie at 2 and 4, so the hit is at 2 with normal (-1,0,0).
    float t0 = 0, t1 = tHit;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to these faces can't cross them: it is either between them all along or
        // misses.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        float inv = 1.0f / d[i];
        float a = (-half[i] - o[i]) * inv, b = (half[i] - o[i]) * inv;
        float s = -1;
        if (a > b) {
            std::swap(a, b);
            s = 1;
        }
        // If the ray starts inside, no axis gets here, so the hit is at distance 0 with a zero
        // normal.
        if (a > t0) {
            t0 = a;
            axis = i;
            sign = s;
        }
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    tHit = t0;
    n = glm::vec3(0);
    if (axis >= 0) n[axis] = sign;
    return true;
}

bool RaySphere(const glm::vec3& o, const glm::vec3& d, const glm::vec3& c, float r, float& tHit,
               glm::vec3& n) {
    // Solves the quadratic for a unit-length d, whose square is left out as 1. From (0,0,-5) along
    // +Z with r = 1 at the origin, b = -5, cc = 24 and disc = 1, so t = 5 - 1 = 4.
    glm::vec3 m = o - c;
    float b = glm::dot(m, d), cc = glm::dot(m, m) - r * r;
    // Outside the sphere and heading away from it.
    if (cc > 0 && b > 0) return false;
    float disc = b * b - cc;
    if (disc < 0) return false;
    // A start inside gives a negative entry distance, which counts as a hit at 0.
    float t = std::max(0.0f, -b - std::sqrt(disc));
    if (t > tHit) return false;
    tHit = t;
    n = glm::length(o + d * t - c) > 1e-6f ? glm::normalize(o + d * t - c) : -d;
    return true;
}

bool RayCapsule(const glm::vec3& o, const glm::vec3& d, float halfSegment, float r, float& tHit,
                glm::vec3& n) {
    // The body as an infinite cylinder along Y, then the two end spheres.
    bool hit = false;
    float a = d.x * d.x + d.z * d.z;
    // A ray along Y never crosses the side wall, and dividing by a would blow up, so the end
    // spheres decide alone.
    if (a > 1e-12f) {
        float b = o.x * d.x + o.z * d.z, c = o.x * o.x + o.z * o.z - r * r;
        float disc = b * b - a * c;
        if (disc >= 0) {
            float t = (-b - std::sqrt(disc)) / a;
            // Starting within the endless cylinder is a hit at once, provided the height test
            // below places the start between the caps.
            if (c <= 0) t = 0;
            float y = o.y + d.y * t;
            if (t >= 0 && t <= tHit && y >= -halfSegment && y <= halfSegment) {
                tHit = t;
                glm::vec3 p = o + d * t;
                n = glm::length(glm::vec2(p.x, p.z)) > 1e-6f ? glm::normalize(glm::vec3(p.x, 0, p.z)) : -d;
                hit = true;
            }
        }
    }
    // Both spheres are tested even after a hit: each test accepts only distances up to tHit, so
    // the nearest surface is what remains.
    hit |= RaySphere(o, d, {0, halfSegment, 0}, r, tHit, n);
    hit |= RaySphere(o, d, {0, -halfSegment, 0}, r, tHit, n);
    return hit;
}

} // namespace

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           uint32_t layerMask, RaycastHit* hit, bool hitTriggers) const {
    // A zero direction can't be normalized and falls back to +Z.
    glm::vec3 d = glm::length(direction) > 0 ? glm::normalize(direction) : glm::vec3(0, 0, 1);
    btVector3 from = Bt(origin), to = Bt(origin + d * maxDistance);
    struct Candidates : btBroadphaseRayCallback {
        glm::vec3 origin, dir;
        int mask;
        bool triggers;
        float best;
        Collider* found = nullptr;
        glm::vec3 normal{0};
        bool process(const btBroadphaseProxy* proxy) override {
            if (!(proxy->m_collisionFilterGroup & mask) || !(proxy->m_collisionFilterMask & kRayBit))
                return true;
            auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            auto* c = static_cast<Collider*>(obj->getUserPointer());
            if (!c || !c->inWorld() || (!triggers && c->isTrigger)) return true;
            const Transform& tr = c->transform();
            glm::quat q = tr.rotation();
            glm::vec3 s = glm::abs(tr.lossyScale());
            glm::vec3 centre = tr.position() + q * (c->center * tr.lossyScale());
            glm::quat inv = glm::inverse(q);
            // The ray is only rotated and shifted, not scaled, so dl keeps unit length and t is a
            // world distance. The scale goes into the shape sizes instead.
            glm::vec3 o = inv * (origin - centre), dl = inv * dir;
            float t = best;
            glm::vec3 n;
            bool ok = false;
            switch (c->shape) {
            case Collider::Shape::Box:
                ok = RayBox(o, dl, c->size * s * 0.5f, t, n);
                break;
            case Collider::Shape::Sphere:
                ok = RaySphere(o, dl, glm::vec3(0), c->radius * std::max({s.x, s.y, s.z}), t, n);
                break;
            case Collider::Shape::Capsule: {
                float r = c->radius * std::max(s.x, s.z);
                // Half of the segment length Add uses: height 2 and r = 0.5 give 0.5.
                ok = RayCapsule(o, dl, std::max(0.0f, c->height * s.y * 0.5f - r), r, t, n);
                break;
            }
            }
            // Only a strictly nearer hit wins, so one at exactly maxDistance doesn't count.
            if (ok && t < best) {
                best = t;
                found = c;
                normal = q * n;
                m_lambda_max = t;
            }
            return true;
        }
    } cb;
    cb.origin = origin;
    cb.dir = d;
    // Drops the bits above the layers. A mask of everything but layer 3 also has the moving bit
    // set, which would let moving colliders of layer 3 through.
    cb.mask = int(layerMask & kAllLayers);
    cb.triggers = hitTriggers;
    cb.best = maxDistance;
    for (int i = 0; i < 3; ++i) {
        // Bullet's box test reads these cached values, which have to be filled in by hand; a huge
        // number replaces the division by zero.
        cb.m_rayDirectionInverse[i] = d[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / d[i];
        cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0.0;
    }
    cb.m_lambda_max = maxDistance;
    broadphase_->rayTest(from, to, cb);
    // On a miss the caller's hit is left untouched.
    if (!cb.found) return false;
    if (hit) {
        hit->collider = cb.found;
        hit->point = origin + d * cb.best;
        hit->normal = cb.normal;
        hit->distance = cb.best;
    }
    return true;
}

} // namespace sl
