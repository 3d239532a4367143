/*
 * Computes where interface objects sit by resolving anchors, offsets and transforms from the
 * outermost rect inward. Layout is the single source for drawing size and hit tests, while the
 * enable and disable hooks keep the event system's list in step.
 */
#include "engine/ui/UIRect.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UICanvas.h"

#include <algorithm>
#include <cmath>

namespace sl {

float UILayout::textScale() const {
    return std::min(std::abs(scale.x), std::abs(scale.y));
}

// Ancestors without a UIRect are passed over, so their transforms do not affect the layout.
UIRect* UIRect::ParentRect() const {
    for (Transform* p = transform().parent(); p; p = p->parent())
        if (UIRect* r = p->gameObject().GetComponent<UIRect>()) return r;
    return nullptr;
}

UILayout UIRect::Layout(int w, int h) const {
    UILayout parent;
    if (const UIRect* p = ParentRect()) {
        parent = p->Layout(w, h);
    } else {
        parent.rect = UICanvas::PlayArea(w, h);
        parent.scale = glm::vec2(UICanvas::Scale(w, h));
    }
    glm::vec2 origin(parent.rect.x, parent.rect.y);
    glm::vec2 size(parent.rect.z - parent.rect.x, parent.rect.w - parent.rect.y);
    glm::vec2 k = parent.scale;
    // With a 1080x1920 parent at scale 1, anchors at 0.5 and offsets of -100 and 100, the corners
    // are (440, 860) and (640, 1060). A localPosition y of 50 and a localScale of 2 then give 340
    // to 740 across and 710 to 1110 down.
    glm::vec2 a = origin + anchorMin * size + offsetMin * k;
    glm::vec2 b = origin + anchorMax * size + offsetMax * k;
    const Transform& t = transform();
    glm::vec2 move(t.localPosition().x, -t.localPosition().y); // y up in the transform, down on screen
    glm::vec2 s(t.localScale().x, t.localScale().y);
    glm::vec2 centre = (a + b) * 0.5f + move * k;
    // The absolute value keeps the corners in order when a scale is negative.
    glm::vec2 half = glm::abs((b - a) * 0.5f * s);
    UILayout out;
    out.rect = {centre.x - half.x, centre.y - half.y, centre.x + half.x, centre.y + half.y};
    out.scale = k * s;
    return out;
}

glm::vec4 UIRect::ScreenRect(int w, int h) const {
    return Layout(w, h).rect;
}

bool UIRect::Contains(glm::vec2 p, int w, int h) const {
    glm::vec4 r = ScreenRect(w, h);
    // Needed because the edges below are inclusive: an empty rect would still match a point
    // exactly on it.
    if (r.z <= r.x || r.w <= r.y) return false; // scaled to nothing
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
    // Does nothing if the rect was already unregistered.
    OnDisable();
}

} // namespace sl
