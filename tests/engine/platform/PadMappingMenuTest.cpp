// A game controller in the menus: south is Enter only while a button has the focus, east and start are
// Escape, the d-pad is the arrows and steers only while no menu can take the focus.
#include "engine/platform/PadWorld.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Drives the pad mapping through presses, releases and menu changes, then reads what the game
// would see. Keys and touches show up only after Frame has run, while touchSide answers at once,
// so some checks need no frame between steps. The order of calls matters: what a button does is
// settled by the menu state at the moment it is pressed.
constexpr int kW = test::kPadScreenW, kH = test::kPadScreenH;
using C = PadMapping::Control;
using Pad = test::PadWorld;

TEST(PadMappingMenus, SouthIsEnterOnlyWhileAButtonHasTheFocusAndReleasesWhatItPressed) {
    Pad p;
    // The first flag says a menu is up, the second that a button in it has the focus.
    p.pad.SetMenu(p.in(), true, true, kW, kH);
    p.pad.SetControl(p.in(), C::South, true, kW, kH);
    p.Frame();
    EXPECT_TRUE(p.in().GetKeyDown(Key::Enter));
    EXPECT_FALSE(p.in().GetKey(Key::Space));
    // The button clicked and the menu went away while the button was held: its release is still Enter.
    p.pad.SetMenu(p.in(), false, false, kW, kH);
    // Choosing the key afresh at this point would let go of Space and leave Enter stuck down.
    p.pad.SetControl(p.in(), C::South, false, kW, kH);
    p.Frame();
    EXPECT_TRUE(p.in().GetKeyUp(Key::Enter));
    p.pad.SetControl(p.in(), C::South, true, kW, kH);
    p.Frame();
    EXPECT_TRUE(p.in().GetKeyDown(Key::Space)) << "no focus: south is space, as in a run";
    EXPECT_TRUE(p.pad.spaceHeld());
}

TEST(PadMappingMenus, EastAndStartAreEscapeAndTheDpadIsTheArrows) {
    struct Case {
        C control;
        Key key;
    };
    const Case cases[] = {{C::East, Key::Escape},   {C::Start, Key::Escape},  {C::DpadUp, Key::Up},
                          {C::DpadDown, Key::Down}, {C::DpadLeft, Key::Left}, {C::DpadRight, Key::Right}};
    // A new pad for each control, so no key held by one case can satisfy the next; East and Start
    // share Escape.
    for (const Case& c : cases) {
        Pad p;
        p.pad.SetMenu(p.in(), true, false, kW, kH);
        p.pad.SetControl(p.in(), c.control, true, kW, kH);
        p.Frame();
        EXPECT_TRUE(p.in().GetKeyDown(c.key)) << int(c.control);
        EXPECT_FALSE(p.PadTouching()) << "a menu is up: the d-pad does not steer";
        p.pad.SetControl(p.in(), c.control, false, kW, kH);
        p.Frame();
        EXPECT_TRUE(p.in().GetKeyUp(c.key)) << int(c.control);
    }
    Pad p;
    // No menu is set here, so both buttons are Escape during a run too. Escape has two holders and
    // must stay down until the second lets go.
    p.pad.SetControl(p.in(), C::East, true, kW, kH);
    p.pad.SetControl(p.in(), C::Start, true, kW, kH);
    p.pad.SetControl(p.in(), C::East, false, kW, kH);
    p.Frame();
    EXPECT_TRUE(p.in().GetKey(Key::Escape)) << "start still holds Escape";
    p.pad.SetControl(p.in(), C::Start, false, kW, kH);
    p.Frame();
    EXPECT_TRUE(p.in().GetKeyUp(Key::Escape));
}

TEST(PadMappingMenus, TheDpadSteersOnlyWithoutAMenuAndLetsGoWhenOneAppears) {
    Pad p;
    p.pad.SetControl(p.in(), C::DpadRight, true, kW, kH);
    p.Frame();
    EXPECT_TRUE(p.PadTouching()) << "skiing: the d-pad holds a touch";
    EXPECT_EQ(p.pad.touchSide(), PadMapping::Side::Right);
    p.pad.SetControl(p.in(), C::LeftShoulder, true, kW, kH);
    p.pad.SetMenu(p.in(), true, false, kW, kH);
    EXPECT_EQ(p.pad.touchSide(), PadMapping::Side::Left) << "the d-pad let go; the shoulder still steers";
    // If the menu had not dropped the d-pad's right, the side would fall back to Right once the
    // shoulder is up. None below shows that, and also that the new left press is ignored under a
    // menu.
    p.pad.SetControl(p.in(), C::LeftShoulder, false, kW, kH);
    p.pad.SetControl(p.in(), C::DpadLeft, true, kW, kH);
    EXPECT_EQ(p.pad.touchSide(), PadMapping::Side::None);
    p.pad.SetMenu(p.in(), false, false, kW, kH);
    // Left has been held since the menu was up, so it is released first to make the next press a
    // new one.
    p.pad.SetControl(p.in(), C::DpadLeft, false, kW, kH);
    p.pad.SetControl(p.in(), C::DpadLeft, true, kW, kH);
    EXPECT_EQ(p.pad.touchSide(), PadMapping::Side::Left) << "menu gone: a fresh press steers again";
}

} // namespace
} // namespace sl
