/*
 * Keeps reusable objects in one entry per key, where `all` lists what was made and `cached` what
 * is parked. Taking an object pops the cache or runs the key's factory; returning it deactivates
 * it and pushes it back. The object's own active flag marks it as in use, which keeps it from
 * being cached twice. Awake hooks the engine's scene unload, so everything pooled is parked and
 * its routines stopped at that point.
 */
#include "engine/core/ObjectPool.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include <algorithm>

namespace sl {

namespace {
// The pool of the engine that is current; cleared when the pool is destroyed with its engine.
thread_local ObjectPool* gPool = nullptr;

// Routines run on while their object is inactive, so parking an object stops them explicitly.
void StopRoutinesIn(GameObject& go) {
    for (auto& c : go.components())
        c->StopAllRoutines();
    for (Transform* ch : go.transform().children())
        StopRoutinesIn(ch->gameObject());
}
} // namespace

ObjectPool* ObjectPool::Existing() {
    // The pointer is per thread, so it is also matched against the current engine; a pool of
    // another engine counts as none.
    return gPool && gPool->alive() && gPool->engine_ == Engine::Current() ? gPool : nullptr;
}

ObjectPool& ObjectPool::Instance() {
    if (ObjectPool* p = Existing()) return *p;
    Engine& e = Engine::Get();
    ObjectPool* made = nullptr;
    e.Build([&] {
        GameObject& go = e.persistentScene().CreateObject("ObjectPool");
        made = &go.AddComponent<ObjectPool>();
    });
    // Awake sets the same two values; setting them here makes the pool findable even if Awake has
    // not run yet.
    made->engine_ = &e;
    gPool = made;
    return *made;
}

void ObjectPool::Awake() {
    Engine& e = Engine::Get();
    engine_ = &e;
    gPool = this;
    // Chained, so an earlier listener of the unload keeps being called.
    auto previous = e.onSceneUnloading;
    // The engine keeps the callback beyond the pool's life, so the token is tested before `this`
    // is used.
    std::weak_ptr<const bool> life = lifeToken();
    e.onSceneUnloading = [this, previous, life](Scene& s) {
        if (previous) previous(s);
        if (auto l = life.lock(); l && *l) OnUnloading();
    };
}

void ObjectPool::OnDestroy() {
    // A newer pool may have taken the pointer by now, and then it stays.
    if (gPool == this) gPool = nullptr;
}

ObjectPool::Entry* ObjectPool::Find(std::string_view key) {
    for (Entry& e : entries_)
        if (e.key == key) return &e;
    return nullptr;
}

const ObjectPool::Entry* ObjectPool::Find(std::string_view key) const {
    for (const Entry& e : entries_)
        if (e.key == key) return &e;
    return nullptr;
}

void ObjectPool::RegisterTemplate(std::string_view key, Factory factory) {
    if (Entry* e = Find(key)) {
        // Objects already made by the old factory stay pooled and are still handed out until
        // Clear.
        e->factory = std::move(factory);
        return;
    }
    Entry e;
    e.key = std::string(key);
    e.factory = std::move(factory);
    e.all.reserve(64);
    e.cached.reserve(64);
    // Adding a key may move the entries, so a pointer from Find holds only until then.
    entries_.push_back(std::move(e));
}

bool ObjectPool::HasTemplate(std::string_view key) const {
    const Entry* e = Find(key);
    return e && e->factory;
}

void ObjectPool::Clear() {
    Engine& eng = Engine::Get();
    for (Entry& e : entries_) {
        for (GameObject* go : e.all)
            if (!go->destroyed()) eng.Destroy(*go);
        // The lists are emptied at once, so the counts read 0 even while the objects await their
        // deferred destruction.
        e.all.clear();
        e.cached.clear();
    }
}

// Leaves the new object active and out of `cached`: CreateFromCache hands it out as it is, Reserve
// parks it.
GameObject& ObjectPool::Make(Entry& e) {
    Engine& eng = Engine::Get();
    GameObject* made = nullptr;
    eng.Build([&] {
        made = &eng.persistentScene().CreateObject(e.key);
        e.factory(*made);
    });
    e.all.push_back(made);
    // Returning every object at once never grows the cache list.
    if (e.cached.capacity() < e.all.capacity()) e.cached.reserve(e.all.capacity());
    TraceOp("create", e.key);
    return *made;
}

GameObject* ObjectPool::CreateFromCache(std::string_view key) {
    Entry* e = Find(key);
    if (!e || !e->factory) {
        Log::Warn("object pool: no template for key \"%.*s\"", int(key.size()), key.data());
        return nullptr;
    }
    GameObject* go = nullptr;
    // Objects destroyed from outside are dropped rather than handed out.
    while (!e->cached.empty() && !go) {
        // The most recently parked object is taken first.
        GameObject* c = e->cached.back();
        e->cached.pop_back();
        if (!c->destroyed()) go = c;
    }
    if (go)
        go->SetActive(true);
    else
        go = &Make(*e);
    TraceOp("take", e->key);
    return go;
}

void ObjectPool::Reserve(std::string_view key, size_t count) {
    Entry* e = Find(key);
    // The count covers objects in use too. With 3 made, 2 of them in use, and a count of 5, two
    // more are made and 3 end up cached.
    if (!e || !e->factory || e->all.size() >= count) return;
    e->all.reserve(count);
    while (e->all.size() < count)
        Cache(*e, Make(*e));
}

bool ObjectPool::ReturnToCache(GameObject& obj, std::string_view key) {
    Entry* e = Find(key);
    // An inactive object is taken as already parked, so a second return fails here instead of
    // listing it twice.
    if (!e || obj.destroyed() || !obj.activeSelf()) return false;
    if (std::find(e->all.begin(), e->all.end(), &obj) == e->all.end()) return false;
    Cache(*e, obj);
    TraceOp("return", e->key);
    return true;
}

// Does not check for duplicates: callers pass an object that is active or newly made.
void ObjectPool::Cache(Entry& e, GameObject& obj) {
    obj.SetActive(false);
    e.cached.push_back(&obj);
}

void ObjectPool::RecycleActive() {
    for (Entry& e : entries_)
        for (GameObject* go : e.all)
            if (!go->destroyed() && go->activeSelf()) {
                // Unlike the scene unload, this leaves the object's routines running.
                Cache(e, *go);
                TraceOp("return", e.key);
            }
}

void ObjectPool::OnUnloading() {
    // Pooled objects outlive the scene, but what they reference does not: park them until Clear.
    for (Entry& e : entries_)
        for (GameObject* go : e.all) {
            if (go->destroyed()) continue;
            if (go->activeSelf()) Cache(e, *go);
            // Done for objects parked earlier as well, and after deactivation, so routines started
            // by OnDisable are stopped too.
            StopRoutinesIn(*go);
        }
}

size_t ObjectPool::cachedCount(std::string_view key) const {
    const Entry* e = Find(key);
    return e ? e->cached.size() : 0;
}

size_t ObjectPool::totalCount(std::string_view key) const {
    const Entry* e = Find(key);
    return e ? e->all.size() : 0;
}

size_t ObjectPool::inUseCount(std::string_view key) const {
    // Each cached object is also in `all`, so with 5 made and 3 cached the result is 2.
    return totalCount(key) - cachedCount(key);
}

const std::vector<GameObject*>* ObjectPool::objectsOf(std::string_view key) const {
    const Entry* e = Find(key);
    // Points into the entry itself: Clear empties the list, and registering a new key may move it.
    return e ? &e->all : nullptr;
}

void ObjectPool::TraceOp(const char* op, const std::string& key) const {
    Trace& tr = Engine::Get().trace;
    if (tr.on()) tr.Begin("pool").Str("op", op).Str("key", key).End();
}

} // namespace sl
