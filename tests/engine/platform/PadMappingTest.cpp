// A game controller plays like a thumb: the south button is space; a shoulder, the d-pad or the stick
// holds a touch on that half of the screen.
#include "engine/platform/PadWorld.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Presses pad controls and checks the key or touch that comes out of the engine's input. A press
// is only queued until BeginFrame turns it into state for that frame, and EndFrame closes the
// frame before the next begins. touchSide reports the mapping's own choice straight away, without
// a frame.
constexpr int kW = test::kPadScreenW, kH = test::kPadScreenH;
using C = PadMapping::Control;
using test::PadWorld;

TEST(PadMapping, SouthButtonIsTheSpaceKey) {
    PadWorld w;
    w.pad.SetControl(w.e->input(), C::South, true, kW, kH);
    w.e->input().BeginFrame(*w.e);
    EXPECT_TRUE(w.e->input().GetKeyDown(Key::Space));
    w.e->input().EndFrame();
    w.pad.SetControl(w.e->input(), C::South, true, kW, kH); // a repeat changes nothing
    // One release is enough after two presses: if the repeat counted as a second hold, Space would
    // stay down here.
    w.pad.SetControl(w.e->input(), C::South, false, kW, kH);
    w.e->input().BeginFrame(*w.e);
    EXPECT_TRUE(w.e->input().GetKeyUp(Key::Space));
    EXPECT_FALSE(w.e->input().GetKey(Key::Space));
}

TEST(PadMapping, EachControlHoldsATouchOnItsHalf) {
    struct Case {
        const char* what;
        // Presses the control when given true and lets it go when given false.
        std::function<void(PadWorld&, bool)> press;
        bool right;
    };
    // The left stick lets go at 0.1 and not at 0, as a real stick seldom rests dead centre; that
    // is still inside the dead zone.
    const Case cases[] = {
        {"right shoulder",
         [](PadWorld& w, bool d) { w.pad.SetControl(w.e->input(), C::RightShoulder, d, kW, kH); }, true},
        {"left shoulder",
         [](PadWorld& w, bool d) { w.pad.SetControl(w.e->input(), C::LeftShoulder, d, kW, kH); }, false},
        {"d-pad right", [](PadWorld& w, bool d) { w.pad.SetControl(w.e->input(), C::DpadRight, d, kW, kH); },
         true},
        {"d-pad left", [](PadWorld& w, bool d) { w.pad.SetControl(w.e->input(), C::DpadLeft, d, kW, kH); },
         false},
        {"stick right", [](PadWorld& w, bool d) { w.pad.SetStickX(w.e->input(), d ? 0.9f : 0.0f, kW, kH); },
         true},
        {"stick left", [](PadWorld& w, bool d) { w.pad.SetStickX(w.e->input(), d ? -0.9f : 0.1f, kW, kH); },
         false},
    };
    for (const Case& c : cases) {
        PadWorld w;
        c.press(w, true);
        w.e->input().BeginFrame(*w.e);
        const Touch* t = w.PadTouch();
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(t->phase, TouchPhase::Began) << c.what;
        // The middle of the 1080-pixel screen is 540: only right-hand controls may touch beyond
        // it.
        EXPECT_EQ(t->position.x > kW / 2, c.right) << c.what;
        w.e->input().EndFrame();
        w.e->input().BeginFrame(*w.e);
        ASSERT_NE(w.PadTouch(), nullptr) << c.what << ": held";
        // The touch is looked up again after each BeginFrame, since its phase belongs to one
        // frame: Began, then Stationary while held.
        EXPECT_EQ(w.PadTouch()->phase, TouchPhase::Stationary);
        w.e->input().EndFrame();
        c.press(w, false);
        w.e->input().BeginFrame(*w.e);
        ASSERT_NE(w.PadTouch(), nullptr) << c.what;
        // An ended touch is still listed for the frame in which it ends, though the mapping
        // already reports no side.
        EXPECT_EQ(w.PadTouch()->phase, TouchPhase::Ended) << c.what;
        EXPECT_EQ(w.pad.touchSide(), PadMapping::Side::None);
    }
}

TEST(PadMapping, TheLatestSideWinsAndLettingGoFallsBack) {
    PadWorld w;
    Input& in = w.e->input();
    w.pad.SetControl(in, C::LeftShoulder, true, kW, kH);
    w.pad.SetControl(in, C::RightShoulder, true, kW, kH);
    EXPECT_EQ(w.pad.touchSide(), PadMapping::Side::Right);
    w.pad.SetControl(in, C::RightShoulder, false, kW, kH);
    EXPECT_EQ(w.pad.touchSide(), PadMapping::Side::Left) << "the left shoulder is still held";
    // Holding the stick the same way as a held button changes nothing; the stick has a dead zone
    // with hysteresis so a resting thumb does not flicker.
    w.pad.SetStickX(in, -0.7f, kW, kH);
    // The stick took hold at -0.7, so it keeps the left side when the shoulder goes.
    w.pad.SetControl(in, C::LeftShoulder, false, kW, kH);
    EXPECT_EQ(w.pad.touchSide(), PadMapping::Side::Left);
    // Letting go takes a smaller tilt than taking hold: a held stick still steers at 0.4 and stops
    // by 0.2, while from rest 0.5 is not enough to start.
    w.pad.SetStickX(in, -0.4f, kW, kH);
    EXPECT_EQ(w.pad.touchSide(), PadMapping::Side::Left);
    w.pad.SetStickX(in, -0.2f, kW, kH);
    EXPECT_EQ(w.pad.touchSide(), PadMapping::Side::None);
    w.pad.SetStickX(in, 0.5f, kW, kH);
    EXPECT_EQ(w.pad.touchSide(), PadMapping::Side::None);
}

TEST(PadMapping, UnpluggingLetsGoOfEverything) {
    PadWorld w;
    Input& in = w.e->input();
    w.pad.SetControl(in, C::South, true, kW, kH);
    w.pad.SetControl(in, C::RightShoulder, true, kW, kH);
    // Runs a frame with everything held, so that the releases below fall in a later frame than the
    // presses.
    in.BeginFrame(*w.e);
    in.EndFrame();
    w.pad.ReleaseAll(in, kW, kH);
    in.BeginFrame(*w.e);
    EXPECT_TRUE(in.GetKeyUp(Key::Space));
    // Unplugging ends the touch the normal way, so the game sees an Ended phase and not a touch
    // that just vanishes.
    ASSERT_NE(w.PadTouch(), nullptr);
    EXPECT_EQ(w.PadTouch()->phase, TouchPhase::Ended);
    EXPECT_FALSE(w.pad.spaceHeld());
}

} // namespace
} // namespace sl
