/*
 * Stacks an object's shown, top-anchored children by rewriting their vertical offsets, then fits
 * the stack's own rect to them. LateUpdate and OnEnable both start from the outermost stack. Its
 * Arrange recurses into nested stacks, so an inner height is known before anything is placed below
 * it.
 */
#include "engine/ui/VerticalStack.h"

#include "engine/core/GameObject.h"
#include "engine/ui/UIRect.h"

namespace sl {

namespace {
bool OneHeight(const UIRect& r) {
    return r.anchorMin.y == r.anchorMax.y;
}
bool AtTop(const UIRect& r) {
    return r.anchorMin.y == 0 && r.anchorMax.y == 0;
}
} // namespace

VerticalStack& VerticalStack::Outermost() {
    VerticalStack* top = this;
    for (Transform* p = transform().parent(); p; p = p->parent()) {
        VerticalStack* s = p->gameObject().GetComponent<VerticalStack>();
        // A parent without a stack ends the climb, even if a stack sits higher up.
        if (!s) break;
        top = s;
    }
    return *top;
}

void VerticalStack::LateUpdate() {
    // A stack inside another is laid out by the outer one, after its own children.
    if (&Outermost() == this) Arrange();
}

void VerticalStack::OnEnable() {
    Outermost().Arrange();
}

float VerticalStack::Arrange() {
    float cursor = paddingTop;
    bool any = false;
    for (Transform* child : transform().children()) {
        GameObject& go = child->gameObject();
        UIRect* r = go.GetComponent<UIRect>();
        if (!go.activeSelf() || !r || !AtTop(*r)) continue;
        float height = r->offsetMax.y - r->offsetMin.y;
        if (VerticalStack* inner = go.GetComponent<VerticalStack>()) height = inner->Arrange();
        if (any) cursor += spacing;
        // With paddingTop 10, spacing 5 and heights 40 and 20, the children span 10 to 50 and 55
        // to 75.
        r->offsetMin.y = cursor;
        r->offsetMax.y = cursor + height;
        cursor += height;
        any = true;
    }
    const float total = cursor + paddingBottom;
    if (UIRect* own = gameObject().GetComponent<UIRect>(); own && OneHeight(*own))
        own->offsetMax.y = own->offsetMin.y + total;
    return total;
}

} // namespace sl
