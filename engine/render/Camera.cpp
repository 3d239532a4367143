#include "engine/render/Camera.h"

#include "engine/core/Engine.h"

namespace sl {

Camera* Camera::main() {
    Engine* e = Engine::Current();
    if (!e) return nullptr;
    for (Scene* s : {&e->activeScene(), &e->persistentScene()})
        for (auto& o : s->objects())
            if (!o->destroyed() && o->activeInHierarchy())
                if (Camera* c = o->GetComponent<Camera>(); c && c->isMain && c->enabled()) return c;
    return nullptr;
}

} // namespace sl
