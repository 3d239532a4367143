#include "engine/core/Scene.h"

#include "engine/core/Engine.h"

#include <algorithm>

namespace sl {

Scene::~Scene() {
    DestroyAll();
}

GameObject& Scene::CreateObject(std::string name, Transform* parent) {
    objects_.push_back(std::make_unique<GameObject>(this, std::move(name)));
    GameObject& go = *objects_.back();
    if (parent) go.transform().SetParent(parent);
    return go;
}

void Scene::MoveTo(GameObject& go, Scene& target) {
    // Move the object and every descendant, keeping their order.
    std::vector<GameObject*> moving;
    std::function<void(GameObject&)> collect = [&](GameObject& g) {
        moving.push_back(&g);
        for (Transform* c : g.transform().children())
            collect(c->gameObject());
    };
    collect(go);
    for (GameObject* g : moving) {
        auto it = std::find_if(objects_.begin(), objects_.end(), [&](auto& p) { return p.get() == g; });
        if (it == objects_.end()) continue;
        target.objects_.push_back(std::move(*it));
        objects_.erase(it);
        g->SetScene(&target);
    }
}

void Scene::ReapDestroyed() {
    // Destroy children before parents are freed; unique_ptr order does not matter since destroyed
    // objects detach from their parents in their destructor.
    std::vector<std::unique_ptr<GameObject>> dead;
    for (auto& o : objects_)
        if (o->destroyed()) dead.push_back(std::move(o));
    if (dead.empty()) return;
    std::erase_if(objects_, [](auto& p) { return !p; });
    dead.clear();
}

void Scene::DestroyAll() {
    for (auto& o : objects_)
        if (!o->destroyed()) o->MarkDestroyed();
    // Children first, so no object outlives... parents detach children in their destructor anyway.
    objects_.clear();
}

} // namespace sl
