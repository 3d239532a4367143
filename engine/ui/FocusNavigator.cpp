/*
 * Moves one button focus by geometry. Update is the per-frame path: Gather lists the buttons that
 * can be reached, Revalidate repairs the focus against that list, then the keys move or click. The
 * focus itself lives in the EventSystem; this class keeps the candidate list and the last focused
 * centre. Find, NearestTo, Initial, Toward and Move all read the list from the latest Gather, so
 * it must be rebuilt after anything that may show, hide or destroy buttons.
 */
#include "engine/ui/FocusNavigator.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIRect.h"

#include <cmath>

namespace sl {

namespace {
constexpr float kCoverSlackPixels = 1.0f; // a backdrop this close to the play area's edges covers it

glm::vec2 Centre(const glm::vec4& b) {
    return {(b.x + b.z) * 0.5f, (b.y + b.w) * 0.5f};
}

// Screen y grows downward, so Up is negative y.
glm::vec2 Unit(FocusNavigator::Direction d) {
    switch (d) {
    case FocusNavigator::Direction::Up:
        return {0, -1};
    case FocusNavigator::Direction::Down:
        return {0, 1};
    case FocusNavigator::Direction::Left:
        return {-1, 0};
    case FocusNavigator::Direction::Right:
        return {1, 0};
    }
    return {0, 0};
}
} // namespace

FocusNavigator::FocusNavigator() {
    candidates_.reserve(64);
}

glm::vec4 FocusNavigator::ScreenRect(const UIRect& r, int w, int h) {
    return r.ScreenRect(w, h);
}

// Rebuilds the list bottom to top in the order of rects(), so in later loops the last match is the
// topmost one.
void FocusNavigator::Gather(Engine& e) {
    candidates_.clear();
    const int w = e.screenWidth, h = e.screenHeight;
    const glm::vec4 area = UICanvas::PlayArea(w, h);
    for (UIRect* r : e.ui().rects()) {
        if (!r->isActiveAndEnabled()) continue;
        Button* b = r->gameObject().GetComponent<Button>();
        if (!b && !r->raycastTarget) continue; // decoration
        if (b && (!b->isActiveAndEnabled() || !b->interactable())) continue;
        glm::vec4 box = ScreenRect(*r, w, h);
        if (box.z <= box.x || box.w <= box.y) continue; // scaled to nothing
        // Only a rect without a button can act as a backdrop. A smaller one that takes touches is
        // skipped and leaves the buttons under it reachable.
        if (!b) {
            // A full-screen backdrop that takes touches hides everything drawn below it.
            if (box.x <= area.x + kCoverSlackPixels && box.y <= area.y + kCoverSlackPixels &&
                box.z >= area.z - kCoverSlackPixels && box.w >= area.w - kCoverSlackPixels)
                candidates_.clear();
            continue;
        }
        // Buttons that are not navigable are listed too, because Escape may still click them as
        // back buttons.
        candidates_.push_back({r, b, box, b->navigable});
    }
    anyNavigable_ = false;
    for (const Candidate& c : candidates_)
        anyNavigable_ |= c.navigable;
}

// The result points into candidates_ and is valid only until the next Gather.
const FocusNavigator::Candidate* FocusNavigator::Find(const UIRect* r) const {
    if (!r) return nullptr;
    for (const Candidate& c : candidates_)
        if (c.rect == r && c.navigable) return &c;
    return nullptr;
}

const FocusNavigator::Candidate* FocusNavigator::NearestTo(glm::vec2 p) const {
    const Candidate* best = nullptr;
    float bestD = 0;
    for (const Candidate& c : candidates_) {
        if (!c.navigable) continue;
        glm::vec2 d = Centre(c.box) - p;
        // Squared distances order the same way as real ones, so no root is needed. On a tie the
        // candidate drawn first stays.
        float dd = glm::dot(d, d);
        if (!best || dd < bestD) best = &c, bestD = dd;
    }
    return best;
}

const FocusNavigator::Candidate* FocusNavigator::Initial() const {
    // The topmost button marked as the default, else the one nearest the top-left corner.
    const Candidate* marked = nullptr;
    for (const Candidate& c : candidates_)
        if (c.navigable && c.button->defaultFocus) marked = &c;
    return marked ? marked : NearestTo({0, 0});
}

// Scores each button ahead by its distance along the direction plus twice its sideways offset; the
// lowest wins. Going Right, a centre at (150, 0) from the origin scores 150 and beats one at (100,
// 40), which scores 100 + 2 * 40 = 180.
const FocusNavigator::Candidate* FocusNavigator::Toward(const Candidate& from, Direction d) const {
    const glm::vec2 dir = Unit(d);
    const glm::vec2 origin = Centre(from.box);
    const bool horizontal = dir.x != 0;
    const Candidate* best = nullptr;
    float bestScore = 0;
    for (const Candidate& c : candidates_) {
        if (&c == &from || !c.navigable) continue;
        glm::vec2 delta = Centre(c.box) - origin;
        float along = glm::dot(delta, dir);
        float across = std::abs(horizontal ? delta.y : delta.x);
        if (along < kMinStepPixels) continue;
        // In line (overlapping across the direction) or within 45 degrees of it.
        bool inLine = horizontal ? (c.box.y < from.box.w && c.box.w > from.box.y)
                                 : (c.box.x < from.box.z && c.box.z > from.box.x);
        // The overlap test lets a wide button just below be reached even when its centre lies
        // further sideways than down.
        if (!inLine && across > along) continue;
        float score = along + kAcrossWeight * across;
        if (!best || score < bestScore) best = &c, bestScore = score;
    }
    return best;
}

void FocusNavigator::Revalidate(Engine& e) {
    UIRect*& focused = e.ui().focused;
    if (!focused) return;
    // The pointer may name a rect destroyed since: it is only compared, never followed, until found.
    if (const Candidate* c = Find(focused)) {
        // Refreshed on each successful check, so a button that moves leaves its latest known place
        // behind when it disappears.
        lastCentre_ = Centre(c->box);
        return;
    }
    // A default button wins over the nearest one when the focused button is gone.
    const Candidate* marked = nullptr;
    for (const Candidate& c : candidates_)
        if (c.navigable && c.button->defaultFocus) marked = &c;
    const Candidate* next = marked ? marked : NearestTo(lastCentre_);
    focused = next ? next->rect : nullptr;
    if (next) lastCentre_ = Centre(next->box);
}

void FocusNavigator::Move(Engine& e, Direction d) {
    UIRect*& focused = e.ui().focused;
    const Candidate* from = Find(focused);
    // With no valid focus the direction is ignored: the first press only shows where the focus
    // starts.
    const Candidate* to = from ? Toward(*from, d) : Initial();
    // Nothing lies that way, so the focus stays put.
    if (!to) return;
    focused = to->rect;
    lastCentre_ = Centre(to->box);
}

// Gathers afresh but does not repair the focus, so a focused button that has since been hidden
// reports as not focused.
FocusNavigator::MenuState FocusNavigator::State(Engine& e) {
    Gather(e);
    return {anyNavigable_, Find(e.ui().focused) != nullptr};
}

void FocusNavigator::Update(Engine& e) {
    // Reset before the early return, so the flag lasts one frame only.
    backTaken_ = false;
    Input& in = e.input();
    UIRect*& focused = e.ui().focused;
    for (const Touch& t : in.touches())
        if (t.phase == TouchPhase::Began) focused = nullptr;
    // Frames without a focus or a navigation key cost nothing.
    bool keys = in.GetKeyDown(Key::Up) || in.GetKeyDown(Key::Down) || in.GetKeyDown(Key::Left) ||
                in.GetKeyDown(Key::Right) || in.GetKeyDown(Key::Enter) || in.GetKeyDown(Key::Escape);
    if (!focused && !keys) return;
    Gather(e);
    // Compared before the arrow keys act, so an arrow and Enter in the same frame still click the
    // button the arrow reached.
    const UIRect* before = focused;
    Revalidate(e);
    // Enter meant for a button that has just gone presses nothing, not the one the focus moved on to.
    const bool movedOn = focused != before;

    if (in.GetKeyDown(Key::Up)) Move(e, Direction::Up);
    if (in.GetKeyDown(Key::Down)) Move(e, Direction::Down);
    if (in.GetKeyDown(Key::Left)) Move(e, Direction::Left);
    if (in.GetKeyDown(Key::Right)) Move(e, Direction::Right);

    if (in.GetKeyDown(Key::Enter) && !movedOn)
        if (const Candidate* c = Find(focused)) {
            // A click can change the interface, so `c` is not used after it and the list and focus
            // are rebuilt at once.
            c->button->Click();
            Gather(e);
            Revalidate(e);
        }
    if (in.GetKeyDown(Key::Escape)) {
        // Draw order puts the highest sorting order last.
        Button* back = nullptr;
        for (const Candidate& c : candidates_)
            if (c.button->isBack) back = c.button;
        if (back) {
            // Set before the click, so code run by the click already sees it.
            backTaken_ = true;
            back->Click();
            Gather(e);
            Revalidate(e);
        }
    }
}

} // namespace sl
