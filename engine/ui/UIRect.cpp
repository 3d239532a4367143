#include "engine/ui/UIRect.h"

#include "engine/core/Engine.h"
#include "engine/ui/EventSystem.h"

namespace sl {

glm::vec4 UIRect::PixelRect(int w, int h) const {
    glm::vec2 s{float(w), float(h)};
    glm::vec2 a = anchorMin * s + offsetMin;
    glm::vec2 b = anchorMax * s + offsetMax;
    return {a.x, a.y, b.x, b.y};
}

bool UIRect::Contains(glm::vec2 p, int w, int h) const {
    glm::vec4 r = PixelRect(w, h);
    return p.x >= r.x && p.x <= r.z && p.y >= r.y && p.y <= r.w;
}

void UIRect::OnEnable() {
    if (Engine* e = Engine::Current(); e && !registered_) {
        e->ui().Register(this);
        registered_ = true;
    }
}
void UIRect::OnDisable() {
    if (Engine* e = Engine::Current(); e && registered_) {
        e->ui().Unregister(this);
        registered_ = false;
    }
}
void UIRect::OnDestroy() {
    OnDisable();
}

} // namespace sl
