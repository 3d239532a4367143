#pragma once
// A named, tagged object of a scene: a transform and a list of components. Objects are owned by their
// scene; destruction is deferred to the end of the frame.
#include "engine/core/Component.h"
#include "engine/core/Transform.h"

#include <memory>
#include <string>
#include <vector>

namespace sl {

class Scene;

class GameObject {
  public:
    GameObject(Scene* scene, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int l) { layer_ = l; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene* scene() const { return scene_; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const { return hierActive_; }
    void SetActive(bool active);
    bool destroyed() const { return destroyed_; }

    // Adds a component. Its Awake runs when the engine next flushes creations (at the end of a scene
    // build or an Instantiate, or before the next Start phase), so fields can be set first.
    template <typename T, typename... Args> T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    template <typename T> T* GetComponent() const {
        for (auto& c : components_)
            if (c->alive())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    // On this object, then its children depth first.
    template <typename T> T* GetComponentInChildren() const {
        if (T* t = GetComponent<T>()) return t;
        for (Transform* ch : transform_.children())
            if (T* t = ch->gameObject().GetComponentInChildren<T>()) return t;
        return nullptr;
    }
    template <typename T> void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (c->alive())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Finds a direct or deeper child by name.
    GameObject* FindChild(std::string_view name) const;

    void ListenToTransform(Component* c) { transformListeners_.push_back(c); }
    void StopListeningToTransform(Component* c) { std::erase(transformListeners_, c); }

    // Engine internals.
    void OnTransformChanged() {
        for (Component* c : transformListeners_)
            c->OnTransformChanged();
    }
    void SetScene(Scene* s) { scene_ = s; }
    void MarkDestroyed();
    void OnParentChanged();

  private:
    void Attach(std::unique_ptr<Component> c);
    void RefreshHierarchyActive();
    void CollectActiveChanges(std::vector<GameObject*>& changed);
    void NotifyActive(bool becameActive);

    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_ = true;
    bool hierActive_ = true; // active_ of this object and every parent, kept up to date
    bool destroyed_ = false;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<Component*> transformListeners_;
};

} // namespace sl
