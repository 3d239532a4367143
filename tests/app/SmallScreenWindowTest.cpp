// The window on a screen smaller than the game's default size, with no window manager (a bare X
// server): the default window fits the screen, and full screen by F11 covers the display and comes
// back, the game laid out for the window the X server really shows every time.
#if SNOWLINE_HAS_WINDOW
#include "support/RenderTestSupport.h"
#include "support/XWindowWatch.h"
#include "support/XvfbDisplay.h"
#include "support/RunProcess.h"
#include "support/TraceLog.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sl {
namespace {

using Geometry = test::XWindowWatch::Geometry;

constexpr int kScreenW = 1280, kScreenH = 720;
// The default 540×960 window scaled down to the screen's height, centred.
const Geometry kFitted{(kScreenW - 405) / 2, 0, 405, kScreenH};
const Geometry kCovering{0, 0, kScreenW, kScreenH};

// The blue of the SKIERS button at the foot of the start screen.
bool IsButtonBlue(glm::vec3 c) {
    return c.b > 0.8f && c.r < 0.3f && c.g > 0.35f && c.g < 0.6f;
}

struct Case {
    const char* name;
    const char* script; // the keys pressed
    double at;          // when the picture is taken
    Geometry last;      // where the window is then
    bool wasCovering;   // whether it covered the display on the way
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SmallScreen : public ::testing::TestWithParam<Case> {};

TEST_P(SmallScreen, TheGameIsLaidOutForTheWindowTheServerShows) {
    const Case& c = GetParam();
    test::XvfbServer server(std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24");
    if (!server.running()) GTEST_SKIP() << server.why();
    test::XWindowWatch watch(server.display());
#if !SNOWLINE_TEST_HAS_X11
    GTEST_SKIP() << "built without the X11 client library";
#endif
    ASSERT_TRUE(watch.connected());
    test::TempDir dir;
    std::string script = dir.File("keys.txt", c.script);
    std::string shot = dir.str() + "/" + c.name + ".png";
    // No --width/--height: the default window, as a player starts it.
    test::ProcessResult r =
        test::RunCommand("env DISPLAY=" + server.display() + " ALSOFT_DRIVERS=null " + SNOWLINE_BINARY +
                         " --scene PlayScene --data-dir " + dir.str() + "/data --input " + script +
                         " --screenshot " + shot + " --at " + std::to_string(c.at));
    ASSERT_EQ(r.code, 0) << r.output;
    std::vector<Geometry> history = watch.ShownWindowHistory();
    ASSERT_FALSE(history.empty()) << "the server saw no window shown";
    EXPECT_EQ(history.front(), kFitted) << "the window opened off the screen or not at its size";
    EXPECT_EQ(history.back(), c.last);
    bool covered = false;
    for (const Geometry& g : history)
        covered |= g == kCovering;
    EXPECT_EQ(covered, c.wasCovering);

    test::Picture pic;
    ASSERT_TRUE(test::LoadPng(shot, pic)) << r.output;
    if (std::string keep = test::PictureFolder(); !keep.empty())
        std::filesystem::copy_file(shot, keep + "/small-screen-" + std::string(c.name) + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
    // The picture is the window's drawable, which is the window the server shows.
    EXPECT_EQ(pic.width, c.last.width);
    EXPECT_EQ(pic.height, c.last.height);
    // The interface is a portrait column centred in the picture; the SKIERS button lies whole at
    // its lower left, so the layout reached every edge of the window.
    const float column = std::min(float(pic.width), float(pic.height) * 9.0f / 16.0f);
    const float left = (float(pic.width) - column) / 2;
    size_t n = 0;
    glm::vec2 button = pic.Centroid(IsButtonBlue, n);
    ASSERT_GT(n, 500u) << "no SKIERS button";
    EXPECT_NEAR((button.x - left) / column, 0.26f, 0.04f) << button.x;
    EXPECT_NEAR(button.y / float(pic.height), 0.89f, 0.03f) << button.y;
}

INSTANTIATE_TEST_SUITE_P(
    NoWindowManager, SmallScreen,
    ::testing::Values(Case{"windowed", "", 0.8, kFitted, false},
                      Case{"fullscreen", "1.0 key f11 down\n1.1 key f11 up\n", 2.0, kCovering, true},
                      Case{"back", "1.0 key f11 down\n1.1 key f11 up\n2.0 key f11 down\n2.1 key f11 up\n",
                           3.0, kFitted, true}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
} // namespace sl
#endif
