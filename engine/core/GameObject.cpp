#include "engine/core/GameObject.h"

#include "engine/core/Engine.h"

namespace sl {

GameObject::GameObject(Scene* scene, std::string name)
    : scene_(scene), name_(std::move(name)), transform_(this) {}

GameObject::~GameObject() {
    // Components go first, while the transform is still whole.
    components_.clear();
    transformListeners_.clear();
    if (transform_.parent()) transform_.SetParent(nullptr);
    for (Transform* c : std::vector<Transform*>(transform_.children()))
        c->SetParent(nullptr);
}

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->gameObject().active_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (active_ == active) return;
    bool was = activeInHierarchy();
    active_ = active;
    bool now = activeInHierarchy();
    if (was != now) PropagateActive(now);
}

void GameObject::PropagateActive(bool becameActive) {
    if (!active_ && becameActive) return; // still held inactive by its own flag
    Engine* e = Engine::Current();
    for (auto& c : components_) {
        if (!c->alive()) continue;
        if (becameActive) {
            if (e) e->OnComponentActivated(*c);
        } else if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            c->OnDisable();
        }
    }
    for (Transform* ch : transform_.children()) {
        GameObject& g = ch->gameObject();
        if (g.active_) g.PropagateActive(becameActive);
    }
}

void GameObject::MarkDestroyed() {
    if (destroyed_) return;
    destroyed_ = true;
    Engine* e = Engine::Current();
    for (auto& c : components_) {
        if (!c->alive()) continue;
        if (e) e->OnComponentDestroyed(*c);
    }
    for (Transform* ch : transform_.children())
        ch->gameObject().MarkDestroyed();
}

GameObject* GameObject::FindChild(std::string_view name) const {
    for (Transform* ch : transform_.children()) {
        if (ch->gameObject().name() == name) return &ch->gameObject();
        if (GameObject* g = ch->gameObject().FindChild(name)) return g;
    }
    return nullptr;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    c->object_ = this;
    Component& ref = *c;
    components_.push_back(std::move(c));
    if (Engine* e = Engine::Current()) e->OnComponentAdded(ref);
}

} // namespace sl
