#include "engine/ui/FocusNavigator.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIRect.h"

#include <algorithm>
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
    order_.reserve(64);
}

glm::vec4 FocusNavigator::ScreenRect(const UIRect& r, int w, int h) {
    return r.ScreenRect(w, h);
}

void FocusNavigator::Gather(Engine& e) {
    candidates_.clear();
    const int w = e.screenWidth, h = e.screenHeight;
    const glm::vec4 area = UICanvas::PlayArea(w, h);
    for (UIRect* r : e.ui().rects()) {
        if (!r->isActiveAndEnabled()) continue;
        Button* b = r->gameObject().GetComponent<Button>();
        InputField* f = b ? nullptr : r->gameObject().GetComponent<InputField>();
        if (f && !f->isActiveAndEnabled()) f = nullptr;
        if (!b && !f && !r->raycastTarget) continue; // decoration
        if (b && (!b->isActiveAndEnabled() || !b->interactable())) continue;
        glm::vec4 box = ScreenRect(*r, w, h);
        if (box.z <= box.x || box.w <= box.y) continue; // scaled to nothing
        if (f) {
            candidates_.push_back({r, nullptr, f, box, true});
            continue;
        }
        if (!b) {
            // A full-screen backdrop that takes touches hides everything drawn below it.
            if (box.x <= area.x + kCoverSlackPixels && box.y <= area.y + kCoverSlackPixels &&
                box.z >= area.z - kCoverSlackPixels && box.w >= area.w - kCoverSlackPixels)
                candidates_.clear();
            continue;
        }
        candidates_.push_back({r, b, nullptr, box, b->navigable});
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

const FocusNavigator::Candidate* FocusNavigator::MarkedDefault() const {
    // The topmost one, as the screen on top is what the player sees.
    const Candidate* marked = nullptr;
    for (const Candidate& c : candidates_)
        if (c.navigable && c.button && c.button->defaultFocus) marked = &c;
    return marked;
}

const FocusNavigator::Candidate* FocusNavigator::Initial() const {
    // The button marked as the default, else the one nearest the top-left corner.
    const Candidate* marked = MarkedDefault();
    return marked ? marked : NearestTo({0, 0});
}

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
        // In line (overlapping across the direction) or not too far to the side of it.
        bool inLine = horizontal ? (c.box.y < from.box.w && c.box.w > from.box.y)
                                 : (c.box.x < from.box.z && c.box.z > from.box.x);
        if (!inLine && across > kMaxAcrossPerAhead * along) continue;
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
        lastCentre_ = Centre(c->box);
        return;
    }
    const Candidate* marked = MarkedDefault();
    const Candidate* next = marked ? marked : NearestTo(lastCentre_);
    focused = next ? next->rect : nullptr;
    if (next) lastCentre_ = Centre(next->box);
}

void FocusNavigator::FocusOn(Engine& e, const Candidate* c) {
    if (!c) return;
    e.ui().focused = c->rect;
    lastCentre_ = Centre(c->box);
}

void FocusNavigator::Move(Engine& e, Direction d) {
    const Candidate* from = Find(e.ui().focused);
    FocusOn(e, from ? Toward(*from, d) : Initial());
}

void FocusNavigator::Cycle(Engine& e, bool backwards) {
    order_.clear();
    for (size_t i = 0; i < candidates_.size(); ++i)
        if (candidates_[i].navigable) order_.push_back(int(i));
    if (order_.empty()) return;
    auto box = [this](int i) -> const glm::vec4& { return candidates_[size_t(i)].box; };
    std::sort(order_.begin(), order_.end(), [&](int a, int b) {
        float ya = Centre(box(a)).y, yb = Centre(box(b)).y;
        return ya != yb ? ya < yb : Centre(box(a)).x < Centre(box(b)).x;
    });
    // Rows: what sits beside the first of a row (its centre within the first's height) reads left to
    // right after it.
    for (size_t row = 0; row < order_.size();) {
        size_t end = row + 1;
        const glm::vec4& first = box(order_[row]);
        while (end < order_.size() && Centre(box(order_[end])).y <= first.w)
            ++end;
        std::sort(order_.begin() + long(row), order_.begin() + long(end),
                  [&](int a, int b) { return Centre(box(a)).x < Centre(box(b)).x; });
        row = end;
    }
    const Candidate* from = Find(e.ui().focused);
    const int n = int(order_.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (from && &candidates_[size_t(order_[size_t(i)])] == from) at = i;
    int next = at < 0 ? (backwards ? n - 1 : 0) : (at + (backwards ? n - 1 : 1)) % n;
    FocusOn(e, &candidates_[size_t(order_[size_t(next)])]);
}

InputField* FocusNavigator::EditingField(Engine& e) const {
    UIRect* r = e.ui().LiveFocus();
    if (!r) return nullptr;
    InputField* f = r->gameObject().GetComponent<InputField>();
    return f && f->isActiveAndEnabled() ? f : nullptr;
}

void FocusNavigator::SceneLoaded(Engine& e) {
    UIRect*& focused = e.ui().focused;
    if (focused) awaitDefault_ = true;
    defaultSeenFrames_ = 0;
    focused = nullptr;
    editing_ = nullptr;
}

void FocusNavigator::EditField(Engine& e, const Candidate& c, bool movedOn) {
    Input& in = e.input();
    InputField& field = *c.field;
    if (editing_ != c.rect) {
        field.BeginEdit();
        editing_ = c.rect;
    }
    field.Type(in.typed());
    if (in.GetKeyDown(Key::Left)) field.MoveCaret(-1);
    if (in.GetKeyDown(Key::Right)) field.MoveCaret(1);
    if (in.GetKeyDown(Key::Enter) && !movedOn) field.Submit(field.text);
    if (in.GetKeyDown(Key::Escape)) {
        field.CancelEdit();
        e.ui().focused = nullptr;
        backTaken_ = true; // the Escape was the field's: no back button or pause acts on it
    } else if (in.GetKeyDown(Key::Tab)) {
        Cycle(e, in.GetKey(Key::Shift));
    } else if (in.GetKeyDown(Key::Up)) {
        Move(e, Direction::Up);
    } else if (in.GetKeyDown(Key::Down)) {
        Move(e, Direction::Down);
    }
    if (e.ui().focused != c.rect) editing_ = nullptr;
    // Whatever was pressed went to the field: the game's keys (space, s, r) must not act on it.
    in.ConsumeKeys();
}

// Gathers afresh but does not repair the focus, so a focused button that has since been hidden
// reports as not focused.
FocusNavigator::MenuState FocusNavigator::State(Engine& e) {
    Gather(e);
    return {anyNavigable_, Find(e.ui().focused) != nullptr};
}

void FocusNavigator::Update(Engine& e) {
    backTaken_ = false;
    Input& in = e.input();
    UIRect*& focused = e.ui().focused;
    for (const Touch& t : in.touches()) {
        if (t.phase != TouchPhase::Began) continue;
        // A press on a text field gives it the typing; a press anywhere else takes the focus away.
        UIRect* hit = e.ui().HitTest(t.position, e.screenWidth, e.screenHeight);
        InputField* f = hit ? hit->gameObject().GetComponent<InputField>() : nullptr;
        focused = f && f->isActiveAndEnabled() ? hit : nullptr;
        awaitDefault_ = false;
    }
    // Frames without a focus or a navigation key cost nothing.
    const bool navKeys = in.GetKeyDown(Key::Up) || in.GetKeyDown(Key::Down) || in.GetKeyDown(Key::Left) ||
                         in.GetKeyDown(Key::Right) || in.GetKeyDown(Key::Tab);
    const bool keys = navKeys || in.GetKeyDown(Key::Enter) || in.GetKeyDown(Key::Escape);
    if (!focused && !keys && !awaitDefault_) {
        editing_ = nullptr;
        return;
    }
    Gather(e);
    if (awaitDefault_) {
        // The new screen's objects show before their start-up hides some of them: the focus follows the
        // default until it has stayed a moment, or the player takes over.
        const Candidate* d = MarkedDefault();
        focused = d ? d->rect : nullptr;
        if (d) lastCentre_ = Centre(d->box);
        defaultSeenFrames_ = d ? defaultSeenFrames_ + 1 : 0;
        if (keys || defaultSeenFrames_ >= kSettledFrames) awaitDefault_ = false;
    }
    const UIRect* before = focused;
    Revalidate(e);
    // Enter meant for a button that has just gone presses nothing, not the one the focus moved on to.
    const bool movedOn = focused != before;

    if (const Candidate* c = Find(focused); c && c->field) {
        EditField(e, *c, movedOn);
        return;
    }
    editing_ = nullptr;
    if (in.GetKeyDown(Key::Tab)) Cycle(e, in.GetKey(Key::Shift));
    if (in.GetKeyDown(Key::Up)) Move(e, Direction::Up);
    if (in.GetKeyDown(Key::Down)) Move(e, Direction::Down);
    if (in.GetKeyDown(Key::Left)) Move(e, Direction::Left);
    if (in.GetKeyDown(Key::Right)) Move(e, Direction::Right);

    if (in.GetKeyDown(Key::Enter) && !movedOn)
        if (const Candidate* c = Find(focused); c && c->button) {
            c->button->Click();
            Gather(e);
            Revalidate(e);
        }
    if (in.GetKeyDown(Key::Escape)) {
        // Draw order puts the highest sorting order last.
        Button* back = nullptr;
        for (const Candidate& c : candidates_)
            if (c.button && c.button->isBack) back = c.button;
        if (back) {
            backTaken_ = true;
            back->Click();
            Gather(e);
            Revalidate(e);
        }
    }
}

} // namespace sl
