/*
 * Carries activation and destruction through a tree of objects. A change of active flag or parent
 * recomputes the cached flags down the subtree, then notifies the components of the objects that
 * changed. Activation, destruction and attachment are reported to the current engine, if there is
 * one, while OnDisable is called directly.
 */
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
    // Walks a copy, so detaching a child may alter the list without upsetting the loop.
    for (Transform* c : std::vector<Transform*>(transform_.children()))
        c->SetParent(nullptr);
}

void GameObject::SetActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    RefreshHierarchyActive();
}

void GameObject::OnParentChanged() {
    RefreshHierarchyActive();
}

void GameObject::RefreshHierarchyActive() {
    // First every cached flag of the subtree, then the callbacks, so OnEnable sees a settled hierarchy.
    static thread_local std::vector<GameObject*> changed;
    // A callback may call SetActive and re-enter this function, so each call uses only the part of
    // the shared list from its own base. With 3 objects listed, a nested call starts at 3 and cuts
    // the list back to 3.
    size_t base = changed.size();
    CollectActiveChanges(changed);
    for (size_t i = base; i < changed.size(); ++i)
        changed[i]->NotifyActive(changed[i]->hierActive_);
    changed.resize(base);
}

void GameObject::CollectActiveChanges(std::vector<GameObject*>& changed) {
    const Transform* p = transform_.parent();
    bool now = active_ && (!p || p->gameObject().hierActive_);
    // An unchanged flag ends the descent, since the children's flags depend on it. Activating a
    // child of an inactive parent stops here.
    if (now == hierActive_) return;
    hierActive_ = now;
    changed.push_back(this);
    for (Transform* ch : transform_.children())
        ch->gameObject().CollectActiveChanges(changed);
}

void GameObject::NotifyActive(bool becameActive) {
    Engine* e = Engine::Current();
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        // Checked again for each component, because an earlier callback may have switched the
        // object back.
        if (!c->alive() || hierActive_ != becameActive) continue;
        if (becameActive) {
            if (e) e->OnComponentActivated(*c);
        } else if (c->enabledCalled_) {
            // Cleared before the call, so a nested deactivation cannot run OnDisable twice.
            c->enabledCalled_ = false;
            c->OnDisable();
        }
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
        // A match inside the first child's subtree wins over a later direct child.
        if (ch->gameObject().name() == name) return &ch->gameObject();
        if (GameObject* g = ch->gameObject().FindChild(name)) return g;
    }
    return nullptr;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    c->object_ = this;
    Component& ref = *c;
    components_.push_back(std::move(c));
    if (ref.listensToTransform()) transformListeners_.reserve(transformListeners_.capacity() + 1);
    if (Engine* e = Engine::Current()) e->OnComponentAdded(ref);
}

} // namespace sl
