/*
 * Works out in each late update which part of the screen's height the skier takes up, and slides
 * the listed interface objects out of it. SkierSpan supplies that band by projecting the corners
 * of the skier's box, which MeasureSkier fills on first use through the recursive Extend.
 * LateUpdate widens the band by the gap, compares it with an item's place at rest, picks a side
 * and eases the item's shift towards it. The shift is written into the rect's vertical offsets and
 * taken out again on the next pass, so an item is judged by where it would sit unmoved.
 */
#include "ui/ClearOfSkier.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIRect.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace sl {

namespace {
// Grows [lo, hi] by the model-space points of every shown mesh under `t`, seen from `toLocal`.
void Extend(const Transform& t, const glm::mat4& toLocal, glm::vec3& lo, glm::vec3& hi, bool& any) {
    const GameObject& go = t.gameObject();
    // An inactive node ends the walk here, so whatever hangs below it stays out of the box too.
    if (!go.activeSelf()) return;
    if (MeshRenderer* r = go.GetComponent<MeshRenderer>(); r && r->mesh) {
        const glm::mat4 m = toLocal * t.localToWorld();
        for (const Vertex& v : r->mesh->vertices) {
            glm::vec3 p(m * glm::vec4(v.position, 1));
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
            any = true;
        }
    }
    for (const Transform* c : t.children())
        Extend(*c, toLocal, lo, hi, any);
}
} // namespace

void ClearOfSkier::MeasureSkier() {
    // The chosen character's model is on the skier from the scene's start; its box is taken once.
    measured_ = true;
    if (!skier) return;
    glm::vec3 lo(1e9f), hi(-1e9f);
    bool any = false;
    const glm::mat4 toLocal = glm::inverse(skier->localToWorld());
    for (const Transform* c : skier->children())
        Extend(*c, toLocal, lo, hi, any);
    // With no vertices found, the box keeps the default size from its declaration, and measured_
    // prevents a second try.
    if (any) boxMin_ = lo, boxMax_ = hi;
}

bool ClearOfSkier::SkierSpan(glm::vec2& span) {
    Engine& e = Engine::Get();
    Camera* cam = Camera::main();
    if (!cam || !skier || !skier->gameObject().activeInHierarchy()) return false;
    if (!measured_) MeasureSkier();
    // The scene is drawn into the play area, so its shape is the projection's.
    const glm::vec4 area = UICanvas::PlayArea(e.screenWidth, e.screenHeight);
    const float aspect = (area.z - area.x) / std::max(1.0f, area.w - area.y);
    const Transform& t = cam->transform();
    const glm::vec3 eye = t.position(), forward = t.rotation() * glm::vec3(0, 0, 1),
                    up = t.rotation() * glm::vec3(0, 1, 0);
    const glm::mat4 viewProj = glm::perspectiveLH_NO(glm::radians(std::clamp(cam->fieldOfView, 1.0f, 179.0f)),
                                                     aspect, std::max(cam->nearClip, 0.01f), cam->farClip) *
                               glm::lookAtLH(eye, eye + forward, up);
    const glm::mat4 m = viewProj * skier->localToWorld();
    // Starts inverted so that the first corner sets both ends.
    span = {1e9f, -1e9f};
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose min or max on each axis: 5 is binary 101, so it takes max x,
        // min y and max z.
        glm::vec3 p((i & 1) ? boxMax_.x : boxMin_.x, (i & 2) ? boxMax_.y : boxMin_.y,
                    (i & 4) ? boxMax_.z : boxMin_.z);
        glm::vec4 c = m * glm::vec4(p, 1);
        if (c.w <= 0) return false; // behind the camera: not on screen
        // Clip space has y up from -1 to 1; this turns it into 0 at the top and 1 at the bottom,
        // so 0.5 becomes 0.25.
        const float y = (1 - c.y / c.w) * 0.5f;
        span = {std::min(span.x, y), std::max(span.y, y)};
    }
    return span.y > 0 && span.x < 1;
}

void ClearOfSkier::LateUpdate() {
    Engine& e = Engine::Get();
    const int w = e.screenWidth, h = e.screenHeight;
    const glm::vec4 area = UICanvas::PlayArea(w, h);
    const float k = UICanvas::Scale(w, h); // pixels per unit
    const float areaH = area.w - area.y;
    glm::vec2 span;
    const bool seen = SkierSpan(span);
    const float skierTop = area.y + span.x * areaH - kGapUnits * k;
    const float skierBottom = area.y + span.y * areaH + kGapUnits * k;
    // At 60 frames a second this is about 0.23 of the remaining distance per frame; the cap keeps
    // a frame longer than 1/14 s from overshooting.
    const float follow = std::min(1.0f, float(e.time.deltaTime) * kFollowPerSecond);

    for (Item& it : items) {
        if (!it.rect) continue;
        GameObject& go = it.rect->gameObject();
        Transform* parent = go.transform().parent();
        if (parent && !parent->gameObject().activeInHierarchy()) {
            it.seen = false; // off screen with its screen: placed afresh when it comes back
            continue;
        }
        // Switched off by other code, not by the hiding below, so it is left alone. An item this
        // method hid must go on, or it could not be shown again.
        if (!go.activeSelf() && !it.hidden) {
            it.seen = false;
            continue;
        }
        if (!it.seen && !it.hidden) {
            // The offsets still carry the shift written last time: 140 with a shift of 40 gives a
            // base of 100.
            it.baseMin = it.rect->offsetMin.y - it.shift;
            it.baseMax = it.rect->offsetMax.y - it.shift;
        }
        // Its place at rest, in window pixels: without the shift, the animation's move and its scale.
        const glm::vec4 px = it.rect->ScreenRect(w, h);
        const glm::vec3& s = go.transform().localScale();
        const float half = std::abs(s.y) > 1e-3f ? (px.w - px.y) * 0.5f / std::abs(s.y) : 0;
        const float centre = (px.y + px.w) * 0.5f + (go.transform().localPosition().y - it.shift) * k;
        const float top = centre - half * (1 + kPopMargin), bottom = centre + half * (1 + kPopMargin);
        const float sweptTop = top - it.riseUnits * k;
        const float minTop = area.y + it.minTop * areaH, maxBottom = area.y + it.maxBottom * areaH;

        float target = 0;
        bool room = true;
        if (seen && sweptTop < skierBottom && bottom > skierTop) {
            // With k at 1, an object at 500 to 560 with no rise and a skier band of 540 to 900
            // gets 400 for below and -20 for above.
            const float below = (skierBottom - sweptTop) / k, above = (skierTop - bottom) / k; // units
            const bool fitsBelow = bottom + below * k <= maxBottom;
            const bool fitsAbove = sweptTop + above * k >= minTop;
            // If neither side fits, a one-sided item is hidden, while any other keeps target 0 and
            // rests at its own place, over the skier.
            const bool first = it.belowFirst ? fitsBelow : fitsAbove;
            const bool second = !it.onlyFirstSide && (it.belowFirst ? fitsAbove : fitsBelow);
            if (first)
                target = it.belowFirst ? below : above;
            else if (second)
                target = it.belowFirst ? above : below;
            else
                room = !it.onlyFirstSide;
        }
        const bool hide = !room;
        if (hide != it.hidden) {
            it.hidden = hide;
            go.SetActive(!hide);
            if (!hide) it.seen = false; // comes back at its place, not sliding in
        }
        it.shift = it.seen ? it.shift + (target - it.shift) * follow : target;
        it.seen = true;
        // y down in offsets: a positive shift moves it down.
        it.rect->offsetMin.y = it.baseMin + it.shift;
        it.rect->offsetMax.y = it.baseMax + it.shift;
    }
}

} // namespace sl
