#include "engine/platform/PadMapping.h"

#include <algorithm>

namespace sl {

PadMapping::Side PadMapping::SideOf(Source s) {
    return (s == kShoulderL || s == kDpadL || s == kStickL) ? Side::Left : Side::Right;
}

void PadMapping::Press(Source s) {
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
    if (touch_ != Side::None) in.TouchEvent(fingerId_, TouchPhase::Ended, point(touch_));
    if (want != Side::None) in.TouchEvent(fingerId_, TouchPhase::Began, point(want));
    touch_ = want;
}

void PadMapping::SetControl(Input& in, Control c, bool down, int w, int h) {
    if (c == Control::South) {
        if (down != space_) in.KeyEvent(Key::Space, down);
        space_ = down;
        return;
    }
    Source s = c == Control::LeftShoulder    ? kShoulderL
               : c == Control::RightShoulder ? kShoulderR
               : c == Control::DpadLeft      ? kDpadL
                                             : kDpadR;
    down ? Press(s) : Lift(s);
    Apply(in, w, h);
}

void PadMapping::SetStickX(Input& in, float x, int w, int h) {
    Side now = stick_;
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

void PadMapping::ReleaseAll(Input& in, int w, int h) {
    if (space_) in.KeyEvent(Key::Space, false);
    space_ = false;
    held_.clear();
    stick_ = Side::None;
    Apply(in, w, h);
}

} // namespace sl
