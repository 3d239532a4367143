#pragma once
// The object pool keyed by text: templates registered per key, objects made from them on demand and
// kept for reuse. It lives in the persistent scene, so pooled objects survive scene loads; only
// Clear destroys them. When a scene unloads, every pooled object is deactivated and its routines are
// stopped, so nothing pooled runs against the unloaded scene before the next Clear.
//
// Trace: `pool` with op `create` (a new copy was made), `take` (every CreateFromCache) and `return`.
#include "engine/core/Component.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

class Engine;
class GameObject;
class Scene;

class ObjectPool : public Component {
  public:
    // Builds one copy of a template under `root` (a fresh, active object in the persistent scene).
    using Factory = std::function<void(GameObject& root)>;

    // The pool of the current engine, created in its persistent scene on first use.
    static ObjectPool& Instance();
    // The pool if it exists, without creating one.
    static ObjectPool* Existing();

    // Registers (or replaces) the template of a key; templates stay through Clear.
    void RegisterTemplate(std::string_view key, Factory factory);
    bool HasTemplate(std::string_view key) const;

    // Destroys every pooled object, cached or in use; the templates stay.
    void Clear();
    // An object of the key, active: a cached one if any, otherwise a new copy at the root. Null only
    // for a key without a template.
    GameObject* CreateFromCache(std::string_view key);
    // Makes copies of the key, cached, until it holds `count` objects, so that taking that many at
    // once later builds nothing. Nothing for a key without a template.
    void Reserve(std::string_view key, size_t count);
    // Deactivates the object and keeps it under the key. Refuses (false) an object the pool did not
    // make under that key, or one already cached.
    bool ReturnToCache(GameObject& obj, std::string_view key);
    // Returns every active pooled object to the cache under its own key.
    void RecycleActive();

    size_t cachedCount(std::string_view key) const;
    size_t inUseCount(std::string_view key) const;
    size_t totalCount(std::string_view key) const;
    // Objects the pool made under the key, cached and in use.
    const std::vector<GameObject*>* objectsOf(std::string_view key) const;

    unsigned framePhases() const override { return 0; }
    void Awake() override;
    void OnDestroy() override;

  private:
    struct Entry {
        std::string key;
        Factory factory;
        std::vector<GameObject*> all;    // every object made for this key
        std::vector<GameObject*> cached; // the inactive ones, ready for reuse
    };
    Entry* Find(std::string_view key);
    const Entry* Find(std::string_view key) const;
    GameObject& Make(Entry& e);
    void Cache(Entry& e, GameObject& obj);
    void OnUnloading();
    void TraceOp(const char* op, const std::string& key) const;

    std::vector<Entry> entries_;
    Engine* engine_ = nullptr;
};

} // namespace sl
