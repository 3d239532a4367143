/*
 * Turns controller buttons and stick movement into key events and one virtual touch per mapping.
 * Steering inputs are kept in held_ in press order; Press and Lift edit that list, and Apply then
 * compares its last entry with the touch now down and sends what differs. A change to held_
 * therefore reaches the game only once Apply runs.
 */
#include "engine/platform/PadMapping.h"

#include <algorithm>

namespace sl {

PadMapping::Side PadMapping::SideOf(Source s) {
    return (s == kShoulderL || s == kDpadL || s == kStickL) ? Side::Left : Side::Right;
}

void PadMapping::Press(Source s) {
    // Lifting first keeps a source in the list at most once and moves a repeated press to the end,
    // where it wins.
    Lift(s);
    held_.push_back(s);
}

void PadMapping::Lift(Source s) {
    held_.erase(std::remove(held_.begin(), held_.end(), s), held_.end());
}

void PadMapping::Apply(Input& in, int w, int h) {
    Side want = held_.empty() ? Side::None : SideOf(held_.back());
    if (want == touch_) return;
    auto point = [&](Side s) {
        float fx = s == Side::Left ? kTouchX : 1.0f - kTouchX;
        return glm::vec2(fx * float(w), kTouchY * float(h));
    };
    // Both sides share one finger id, so the old touch has to end before the new one begins. On a
    // screen 1080 wide, going from left to right ends it at x 270 and begins it at x 810.
    if (touch_ != Side::None) in.TouchEvent(fingerId_, TouchPhase::Ended, point(touch_));
    if (want != Side::None) in.TouchEvent(fingerId_, TouchPhase::Began, point(want));
    touch_ = want;
}

void PadMapping::SetKey(Input& in, Key k, bool& held, bool down) {
    if (down != held) in.KeyEvent(k, down);
    held = down;
}

void PadMapping::SetControl(Input& in, Control c, bool down, int w, int h) {
    switch (c) {
    case Control::South:
        if (down == southHeld_) return;
        // The press picks its key; the release goes to the same one whatever the menu does meanwhile.
        if (down) southKey_ = menuFocused_ ? Key::Enter : Key::Space;
        in.KeyEvent(southKey_, down);
        southHeld_ = down;
        return;
    case Control::East:
    case Control::Start: {
        (c == Control::East ? east_ : start_) = down;
        // Escape stays down until both buttons are up: with east and start held, releasing east
        // sends nothing.
        SetKey(in, Key::Escape, escape_, east_ || start_);
        return;
    }
    case Control::DpadUp:
        SetKey(in, Key::Up, up_, down);
        return;
    case Control::DpadDown:
        SetKey(in, Key::Down, down_, down);
        return;
    case Control::DpadLeft:
        SetKey(in, Key::Left, left_, down);
        break;
    case Control::DpadRight:
        SetKey(in, Key::Right, right_, down);
        break;
    case Control::LeftShoulder:
    case Control::RightShoulder:
        break;
    }
    Source s = c == Control::LeftShoulder    ? kShoulderL
               : c == Control::RightShoulder ? kShoulderR
               : c == Control::DpadLeft      ? kDpadL
                                             : kDpadR;
    bool dpad = s == kDpadL || s == kDpadR;
    // A d-pad release still lifts its source while the menu is navigable; only the press is held
    // back.
    if (down && !(dpad && menuNavigable_))
        Press(s);
    else
        Lift(s);
    Apply(in, w, h);
}

void PadMapping::SetStickX(Input& in, float x, int w, int h) {
    Side now = stick_;
    // The gap between the two thresholds stops flicker: 0.6 presses right, 0.4 keeps it, 0.2 lets
    // go.
    if (x >= kStickPress)
        now = Side::Right;
    else if (x <= -kStickPress)
        now = Side::Left;
    else if (x > -kStickRelease && x < kStickRelease)
        now = Side::None;
    if (now == stick_) return;
    Lift(kStickL);
    Lift(kStickR);
    if (now != Side::None) Press(now == Side::Left ? kStickL : kStickR);
    stick_ = now;
    Apply(in, w, h);
}

void PadMapping::SetMenu(Input& in, bool navigable, bool focused, int w, int h) {
    menuFocused_ = focused;
    if (navigable == menuNavigable_) return;
    menuNavigable_ = navigable;
    // Leaving a navigable menu does not bring back a d-pad touch; the direction has to be pressed
    // again.
    if (!navigable) return;
    Lift(kDpadL);
    Lift(kDpadR);
    Apply(in, w, h);
}

void PadMapping::ReleaseAll(Input& in, int w, int h) {
    if (southHeld_) in.KeyEvent(southKey_, false);
    southHeld_ = false;
    east_ = start_ = false;
    SetKey(in, Key::Escape, escape_, false);
    SetKey(in, Key::Up, up_, false);
    SetKey(in, Key::Down, down_, false);
    SetKey(in, Key::Left, left_, false);
    SetKey(in, Key::Right, right_, false);
    held_.clear();
    stick_ = Side::None;
    // With held_ empty this ends a touch that is still down.
    Apply(in, w, h);
}

} // namespace sl
