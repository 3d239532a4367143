#include "engine/render/Camera.h"

#include "engine/core/Engine.h"

#include <algorithm>

namespace sl {

namespace {
// Cameras enabled in an active object, so finding the main one each frame skips the scene walk.
std::vector<Camera*>& LiveCameras() {
    static thread_local std::vector<Camera*> cameras;
    return cameras;
}
} // namespace

void Camera::OnEnable() {
    auto& v = LiveCameras();
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

void Camera::OnDisable() {
    auto& v = LiveCameras();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Camera::OnDestroy() {
    OnDisable();
}

Camera* Camera::main() {
    Engine* e = Engine::Current();
    if (!e) return nullptr;
    // The active scene's camera first, then the persistent scene's, as a scene walk would find them.
    for (Scene* s : {&e->activeScene(), &e->persistentScene()})
        for (Camera* c : LiveCameras())
            if (c->isMain && c->alive() && c->gameObject().scene() == s && c->isActiveAndEnabled()) return c;
    // Cameras not woken yet (looked up while their scene is still being built).
    for (Scene* s : {&e->activeScene(), &e->persistentScene()})
        for (auto& o : s->objects())
            if (!o->destroyed() && o->activeInHierarchy())
                if (Camera* c = o->GetComponent<Camera>(); c && c->isMain && c->enabled()) return c;
    return nullptr;
}

} // namespace sl
