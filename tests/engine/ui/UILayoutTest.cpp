// The interface layout: the play area in windows of any shape, rects inside their parents, the
// transform's move and scale, and which rect a touch lands on.
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIRect.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Compares the layout the engine computes with corner values worked out by hand for several window
// sizes. Rects are x0, y0, x1, y1 in window pixels with y growing downwards, and ExpectRect allows
// about half a pixel because centring can leave half pixels. The Layout fixture builds one rect
// per object, and the order of those calls matters to the hit tests, where later rects win ties.
// Rects are asked for with a window size, so one set of objects can be measured in several windows
// without being rebuilt.
void ExpectRect(glm::vec4 got, glm::vec4 want, const char* what) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], 0.51f) << what << " corner value " << i;
}

TEST(UICanvas, ThePlayAreaIsTheLargestCentredPortraitRectangle) {
    struct Case {
        int w, h;
        glm::vec4 area;
        float scale;
    };
    // Worked for 1280x720: the width is 720 * 9 / 16 = 405, the spare 875 pixels split into 437.5
    // a side, and the scale is 405 / 1080 = 0.375.
    const Case cases[] = {
        {1080, 1920, {0, 0, 1080, 1920}, 1.0f},     // the reference
        {540, 960, {0, 0, 540, 960}, 0.5f},         // half size
        {2160, 3840, {0, 0, 2160, 3840}, 2.0f},     // a HiDPI drawable
        {1080, 2400, {0, 0, 1080, 2400}, 1.0f},     // a taller phone uses the whole window
        {1280, 720, {437, 0, 842, 720}, 0.375f},    // landscape: full height, 9:16 wide, centred
        {1000, 1000, {218, 0, 781, 1000}, 0.5213f}, // square
    };
    for (const Case& c : cases) {
        ExpectRect(UICanvas::PlayArea(c.w, c.h), c.area, "play area");
        EXPECT_NEAR(UICanvas::Scale(c.w, c.h), c.scale, 1e-3f) << c.w << "x" << c.h;
    }
    // Takes position and size, not two corners as PlayArea does: 842 - 437 = 405.
    glm::ivec4 v = UICanvas::Viewport(1280, 720);
    EXPECT_EQ(v, glm::ivec4(437, 0, 405, 720)) << "the GL viewport of the same area, from the bottom";
    // The centre of the play area must become the centre of the reference screen: 202.5 / 0.375 =
    // 540 and 360 / 0.375 = 960.
    glm::vec2 r = UICanvas::ToReference({437 + 405 / 2.0f, 360}, 1280, 720);
    EXPECT_NEAR(r.x, 540, 0.5f);
    EXPECT_NEAR(r.y, 960, 0.5f);
    glm::vec2 back = UICanvas::ToWindow(r, 1280, 720);
    EXPECT_NEAR(back.x, 437 + 202.5f, 0.01f);
}

class Layout : public ::testing::Test {
  protected:
    // Without a parent the rect is laid out against the play area. Anchors are left at their
    // defaults, which fill the parent, so tests set just what differs.
    UIRect& Make(const char* name, UIRect* parent = nullptr) {
        UIRect* r = nullptr;
        t->Build([&] {
            GameObject& go = t->CreateObject(name, parent ? &parent->transform() : nullptr);
            r = &go.AddComponent<UIRect>();
        });
        return *r;
    }
    test::TestEngine t;
};

TEST_F(Layout, AnchorsAreFractionsOfTheParentAndOffsetsAreReferenceUnits) {
    UIRect& panel = Make("panel");
    panel.anchorMin = {0.1f, 0.5f};
    panel.anchorMax = {0.9f, 0.75f};
    panel.offsetMin = {20, -40};
    panel.offsetMax = {-20, 40};
    UIRect& child = Make("child", &panel);
    child.anchorMin = {0.5f, 0};
    child.anchorMax = {1, 1};
    child.offsetMax = {-10, 0};
    UIRect& filler = Make("filler", &child); // default anchors: fills its parent

    struct Case {
        int w, h;
        glm::vec4 panel, child;
    };
    // Panel at full size: left is 0.1 * 1080 + 20 = 128 and right is 0.9 * 1080 - 20 = 952. The
    // child starts at half of those 824 pixels, 128 + 412 = 540, and ends 10 units short of the
    // right edge. In the second window the offsets halve along with the anchors: 54 + 10 = 64.
    const Case cases[] = {
        {1080, 1920, {128, 920, 952, 1480}, {540, 920, 942, 1480}},
        {540, 960, {64, 460, 476, 740}, {270, 460, 471, 740}},
        // Landscape: the same layout inside the play area at 437..842, 0.375 pixels per unit.
        {1280, 720, {437 + 48, 345, 437 + 357, 555}, {437 + 202.5f, 345, 437 + 353.25f, 555}},
    };
    for (const Case& c : cases) {
        ExpectRect(panel.ScreenRect(c.w, c.h), c.panel, "panel");
        ExpectRect(child.ScreenRect(c.w, c.h), c.child, "child");
        ExpectRect(filler.ScreenRect(c.w, c.h), c.child, "a default rect fills its parent");
    }
}

TEST_F(Layout, TheTransformMovesUpAndScalesAboutTheCentreAndChildrenFollow) {
    UIRect& card = Make("card");
    card.anchorMin = {0.25f, 0.25f};
    card.anchorMax = {0.75f, 0.5f}; // 270..810 x 480..960 at the reference size
    UIRect& badge = Make("badge", &card);
    badge.anchorMin = {0, 0};
    badge.anchorMax = {0, 0};
    badge.offsetMax = {100, 50}; // a 100 x 50 unit badge in the card's top-left corner

    // The transform's y points up while screen y points down, so the top edge goes from 480 to 480
    // - 165 = 315.
    card.transform().SetLocalPosition({0, 165, 0}); // +165 is above
    ExpectRect(card.ScreenRect(1080, 1920), {270, 315, 810, 795}, "moved up");
    card.transform().SetLocalPosition({30, -800, 0});
    ExpectRect(card.ScreenRect(1080, 1920), {300, 1280, 840, 1760}, "moved down and right");
    // The move shrinks with the window too: (270 + 30) * 0.5 = 150.
    ExpectRect(card.ScreenRect(540, 960), {150, 640, 420, 880}, "moves are reference units");

    card.transform().SetLocalPosition({0, 0, 0});
    card.transform().SetLocalScale({2, 0.5f, 1});
    UILayout lay = card.Layout(1080, 1920);
    // The centre (540, 720) stays put: half the width doubles from 270 to 540, and half the height
    // shrinks from 240 to 120.
    ExpectRect(lay.rect, {0, 600, 1080, 840}, "scaled about its centre");
    EXPECT_FLOAT_EQ(lay.scale.x, 2);
    EXPECT_FLOAT_EQ(lay.scale.y, 0.5f);
    // Text has a single scale, and from the uneven 2 by 0.5 it takes 0.5.
    EXPECT_FLOAT_EQ(lay.textScale(), 0.5f);
    // The badge sits in the scaled card's corner and its size scales with the card.
    ExpectRect(badge.ScreenRect(1080, 1920), {0, 600, 200, 625}, "child of a scaled parent");

    card.transform().SetLocalScale({0.5f, 0.5f, 1});
    badge.transform().SetLocalPosition({0, -100, 0}); // inherited scale: 50 pixels down
    // The card now spans 405 to 675 and 600 to 840. The badge shrinks to 50 by 25 in its corner
    // and then moves 100 * 0.5 = 50 pixels down.
    ExpectRect(badge.ScreenRect(1080, 1920), {405, 600 + 50, 455, 625 + 50}, "moves scale too");
    EXPECT_FLOAT_EQ(badge.Layout(540, 960).textScale(), 0.25f) << "UI scale times inherited scale";

    card.transform().SetLocalScale({0, 0, 1});
    // The point is the card's own centre, so even the spot it shrinks to counts as outside.
    EXPECT_FALSE(card.Contains({540, 720}, 1080, 1920)) << "scaled to nothing takes no touches";
}

TEST_F(Layout, TouchesGoToTheHighestOrderThenTheLaterRegisteredAndOnlyToActiveRects) {
    // The four rects keep default anchors and cover the play area, so order, registration and
    // activity alone decide the hit.
    UIRect& advert = Make("advert");
    advert.sortingOrder = 100;
    UIRect& under = Make("under");
    UIRect& over = Make("over");
    UIRect& off = Make("off");
    // The highest order here, but inactive: it must never be returned.
    off.sortingOrder = 200;
    t->Build([&] { off.gameObject().SetActive(false); });
    glm::vec2 p(540, 960);
    EventSystem& ui = t->ui();
    EXPECT_EQ(ui.HitTest(p, 1080, 1920), &advert) << "a high order wins though registered first";
    advert.sortingOrder = 0;
    EXPECT_EQ(ui.HitTest(p, 1080, 1920), &over) << "equal orders: the later registered is on top";
    t->Build([&] { over.gameObject().SetActive(false); });
    EXPECT_EQ(ui.HitTest(p, 1080, 1920), &under);
    t->Build([&] { over.gameObject().SetActive(true); });
    // Shown again, a rect keeps its place among equals, as a scene's hierarchy would.
    t->Build([&] { under.gameObject().SetActive(false); });
    t->Build([&] { under.gameObject().SetActive(true); });
    // If showing a rect registered it anew at the end, under would now be on top.
    EXPECT_EQ(ui.HitTest(p, 1080, 1920), &over);
    const std::vector<UIRect*>& order = ui.rects();
    // The inactive rect is left out of the list. The rest run from back to front.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], &advert);
    EXPECT_EQ(order[2], &over) << "draw order is hit order reversed";
    // Stops hits without hiding the rect, so touches fall through to the next one below.
    over.raycastTarget = false;
    EXPECT_EQ(ui.HitTest(p, 1080, 1920), &under);
    // Landscape: nothing outside the play area, and the sides are not the play area's edge rects.
    EXPECT_EQ(ui.HitTest({100, 360}, 1280, 720), nullptr);
    // 640 lies between 437 and 842, inside the play area, so the same rects are hit again.
    EXPECT_EQ(ui.HitTest({640, 360}, 1280, 720), &under);
}

TEST_F(Layout, ScriptedClicksFindTheLaidOutCentreOnAnyWindow) {
    UIRect& parent = Make("menu");
    parent.anchorMin = {0, 0.5f};
    parent.anchorMax = {1, 1};
    UIRect& start = Make("start", &parent);
    start.anchorMin = {0.25f, 0.2f};
    start.anchorMax = {0.75f, 0.4f};
    start.transform().SetLocalPosition({0, 96, 0});
    int clicks = 0;
    t->Build([&] { start.gameObject().AddComponent<Button>().AddListener([&] { ++clicks; }); });
    // The window changes after the objects are built, so the centre has to come from the current
    // size and not from one stored at creation.
    t.engine->screenWidth = 1280;
    t.engine->screenHeight = 720;
    glm::vec2 c;
    ASSERT_TRUE(t->ui().CenterOf("start", c));
    EXPECT_NEAR(c.x, 639.5f, 0.5f);
    // The centre is 0.65 of the height, 468, less 96 * 0.375 = 36 for the upward move: 432.
    EXPECT_NEAR(c.y, 720 * (0.5f + 0.5f * 0.3f) - 96 * 0.375f, 0.5f);
    // Press and release arrive in one frame and must still count as a click.
    t->input().TouchEvent(1, TouchPhase::Began, c);
    t->input().TouchEvent(1, TouchPhase::Ended, c);
    t.Frames(1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Layout, TheFocusIsLiveOnlyWhileItsRectIsRegisteredAndActive) {
    UIRect& button = Make("button");
    EventSystem& ui = t->ui();
    EXPECT_EQ(ui.LiveFocus(), nullptr);
    ui.focused = &button;
    EXPECT_EQ(ui.LiveFocus(), &button);
    // The stored pointer is left alone while the rect is hidden, which is why showing it again
    // brings the focus back.
    t->Build([&] { button.gameObject().SetActive(false); });
    EXPECT_EQ(ui.LiveFocus(), nullptr);
    t->Build([&] { button.gameObject().SetActive(true); });
    EXPECT_EQ(ui.LiveFocus(), &button);
    t->Destroy(button.gameObject());
    // The object is freed by the end of this frame, so LiveFocus has to reject the pointer without
    // reading through it.
    t.Frames(1);
    EXPECT_EQ(ui.LiveFocus(), nullptr) << "a destroyed rect is no focus (the pointer dangles)";
}

} // namespace
} // namespace sl
