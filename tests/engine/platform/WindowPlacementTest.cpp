// The default window's place on a screen: the game's portrait shape, never larger than it asks for,
// never larger than the screen less its panels and the window's frame, centred.
#include "engine/platform/WindowPlacement.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

struct Case {
    const char* what;
    WindowPlacement usable;
    int left, top, right, bottom; // the window's frame
    WindowPlacement want;
};

TEST(WindowPlacement, FitsTheShapeInsideTheUsableScreen) {
    const Case cases[] = {
        {"a 1280x720 screen", {0, 0, 1280, 720}, 0, 0, 0, 0, {437, 0, 405, 720}},
        {"a tall screen keeps the asked size", {0, 0, 1080, 1920}, 0, 0, 0, 0, {270, 480, 540, 960}},
        {"a panel at the top", {0, 27, 1280, 693}, 0, 0, 0, 0, {445, 27, 389, 693}},
        {"a second monitor to the right", {1920, 0, 1280, 720}, 0, 0, 0, 0, {2357, 0, 405, 720}},
        {"a narrow screen limits the width", {0, 0, 400, 1000}, 0, 0, 0, 0, {0, 144, 400, 711}},
        {"a title bar and borders", {0, 0, 1280, 720}, 2, 30, 2, 2, {446, 30, 387, 688}},
    };
    for (const Case& c : cases) {
        WindowPlacement got =
            WindowPlacement::FitFramed(c.usable, 540, 960, c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(got, c.want) << c.what << ": " << got.width << "x" << got.height << "+" << got.x << "+"
                               << got.y;
        // Whatever the screen, the window and its frame stay on it.
        EXPECT_GE(got.x - c.left, c.usable.x) << c.what;
        EXPECT_GE(got.y - c.top, c.usable.y) << c.what;
        EXPECT_LE(got.x + got.width + c.right, c.usable.x + c.usable.width) << c.what;
        EXPECT_LE(got.y + got.height + c.bottom, c.usable.y + c.usable.height) << c.what;
    }
}

} // namespace
} // namespace sl
