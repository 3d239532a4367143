/*
 * Turns touches into button clicks by hit-testing a list of rects. Register and Unregister
 * maintain the list, and rects() re-sorts it when it is found out of draw order, so HitTest and
 * CenterOf can walk it backwards and meet the topmost rect first. Dispatch remembers in presses_
 * which rect a finger went down on and clicks when the finger lifts over that same rect; a tap
 * released in the frame it began clicks directly.
 */
#include "engine/ui/EventSystem.h"

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UIRect.h"

#include <algorithm>

namespace sl {

namespace {

bool DrawsBelow(const UIRect* a, const UIRect* b) {
    // Registration only breaks ties: a rect of sortingOrder 0 registered ninth still lies below
    // one of sortingOrder 1 registered first.
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->registrationOrder() < b->registrationOrder();
}

} // namespace

void EventSystem::Register(UIRect* r) {
    if (std::find(rects_.begin(), rects_.end(), r) != rects_.end()) return;
    // A rect shown again keeps its first place among equals, as a scene's hierarchy would.
    if (r->registrationOrder_ == 0) r->registrationOrder_ = nextRegistration_++;
    rects_.push_back(r);
}

const std::vector<UIRect*>& EventSystem::rects() const {
    if (!std::is_sorted(rects_.begin(), rects_.end(), DrawsBelow))
        std::sort(rects_.begin(), rects_.end(), DrawsBelow);
    return rects_;
}

bool EventSystem::IsRegistered(const UIRect* r) const {
    return r && std::find(rects_.begin(), rects_.end(), r) != rects_.end();
}

UIRect* EventSystem::LiveFocus() const {
    // The list lookup compares pointers only, so it must come before the call through focused.
    if (!IsRegistered(focused) || !focused->isActiveAndEnabled()) return nullptr;
    return focused;
}

void EventSystem::Unregister(UIRect* r) {
    std::erase(rects_, r);
    // The press stays with a null target, so the end of that touch is still matched and then
    // ignored.
    for (auto& p : presses_)
        if (p.target == r) p.target = nullptr;
}

UIRect* EventSystem::HitTest(glm::vec2 p, int w, int h) const {
    const std::vector<UIRect*>& ordered = rects();
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        UIRect* r = *it;
        if (!r->raycastTarget || !r->isActiveAndEnabled()) continue;
        if (r->Contains(p, w, h)) return r;
    }
    return nullptr;
}

void EventSystem::Dispatch(Engine& e) {
    const auto& touches = e.input().touches();
    for (const Touch& t : touches) {
        if (t.phase == TouchPhase::Began) {
            // Drops a leftover press of the same finger, so a finger has at most one entry.
            std::erase_if(presses_, [&](const Press& p) { return p.fingerId == t.fingerId; });
            UIRect* target = HitTest(t.position, e.screenWidth, e.screenHeight);
            // A tap let go within the frame clicks at once; its end, shown to the game next frame, is
            // not a second press.
            if (t.released) {
                if (target)
                    if (Button* b = target->gameObject().GetComponent<Button>()) b->Click();
                continue;
            }
            // Stored even when nothing was hit, so a touch that began on empty space cannot click
            // a button it slides onto.
            presses_.push_back({t.fingerId, target});
        } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            auto it = std::find_if(presses_.begin(), presses_.end(),
                                   [&](const Press& p) { return p.fingerId == t.fingerId; });
            if (it == presses_.end()) continue;
            UIRect* target = it->target;
            presses_.erase(it);
            if (!target || t.phase == TouchPhase::Canceled) continue;
            // The target must be topmost again at the lift point; a raycast rect now covering it
            // cancels the click.
            if (HitTest(t.position, e.screenWidth, e.screenHeight) != target) continue;
            if (Button* b = target->gameObject().GetComponent<Button>()) b->Click();
        }
    }
}

bool EventSystem::CenterOf(const std::string& name, glm::vec2& out) const {
    Engine* e = Engine::Current();
    if (!e) return false;
    const std::vector<UIRect*>& ordered = rects();
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        UIRect* r = *it;
        if (r->gameObject().name() != name || !r->isActiveAndEnabled()) continue;
        glm::vec4 px = r->ScreenRect(e->screenWidth, e->screenHeight);
        // Midpoint of two opposite corners: (100, 40, 300, 80) gives (200, 60).
        out = {(px.x + px.z) * 0.5f, (px.y + px.w) * 0.5f};
        return true;
    }
    return false;
}

bool EventSystem::SubmitText(const std::string& name, const std::string& text) {
    // Walks the list as stored, without sorting, and passes over a matching object that has no
    // InputField.
    for (UIRect* r : rects_) {
        if (r->gameObject().name() != name || !r->isActiveAndEnabled()) continue;
        if (InputField* f = r->gameObject().GetComponent<InputField>()) {
            f->Submit(text);
            return true;
        }
    }
    return false;
}

void EventSystem::SendBeginDrag(const std::string& objectName) {
    for (auto& [name, fn] : beginDragHandlers)
        if (name == objectName && fn) fn();
}

} // namespace sl
