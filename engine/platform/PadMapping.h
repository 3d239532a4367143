#pragma once
// How a game controller plays the one-touch game and works the menus. The south button is the space
// key, or Enter while a menu button has the focus; the east and start buttons are Escape; the d-pad is
// the arrow keys. A shoulder button or the left stick holds a touch on that half of the screen, as a
// thumb would, and so does the d-pad while no menu button can take the focus. The latest side pressed
// wins; letting it go falls back to a side still held, or lifts the touch.
#include "engine/input/Input.h"

#include <vector>

namespace sl {

class PadMapping {
  public:
    enum class Control {
        South,
        LeftShoulder,
        RightShoulder,
        DpadLeft,
        DpadRight,
        DpadUp,
        DpadDown,
        East,
        Start
    };
    static constexpr int kFirstFingerId = 90;    // virtual touches, apart from fingers and the mouse (0)
    static constexpr float kStickPress = 0.55f;  // stick deflection that presses a side
    static constexpr float kStickRelease = 0.3f; // and the one below which it lets go
    static constexpr float kTouchX = 0.25f;      // fraction of the width in from the pressed side
    static constexpr float kTouchY = 0.62f;      // fraction of the screen height, where a thumb rests

    explicit PadMapping(int fingerId = kFirstFingerId) : fingerId_(fingerId) { held_.reserve(8); }

    void SetControl(Input& in, Control c, bool down, int screenW, int screenH);
    // The left stick's horizontal axis, -1 (left) .. 1 (right).
    void SetStickX(Input& in, float x, int screenW, int screenH);
    // What the interface shows: whether some button can take the focus (then the d-pad only
    // navigates, and a d-pad steering touch is lifted) and whether one has it (then south is Enter).
    void SetMenu(Input& in, bool navigable, bool focused, int screenW, int screenH);
    // Lets go of everything (the controller was unplugged or the window lost focus).
    void ReleaseAll(Input& in, int screenW, int screenH);

    enum class Side { None, Left, Right };
    Side touchSide() const { return touch_; }
    bool spaceHeld() const { return southHeld_ && southKey_ == Key::Space; }

  private:
    enum Source { kShoulderL, kShoulderR, kDpadL, kDpadR, kStickL, kStickR };
    static Side SideOf(Source s);
    void Press(Source s);
    void Lift(Source s);
    void Apply(Input& in, int screenW, int screenH);
    void SetKey(Input& in, Key k, bool& held, bool down);
    int fingerId_;
    std::vector<Source> held_; // in the order pressed
    Side touch_ = Side::None;
    Side stick_ = Side::None;
    bool southHeld_ = false;
    Key southKey_ = Key::Space; // the key the held south button pressed, released with it
    bool east_ = false, start_ = false, escape_ = false;
    bool up_ = false, down_ = false, left_ = false, right_ = false;
    bool menuNavigable_ = false, menuFocused_ = false;
};

} // namespace sl
