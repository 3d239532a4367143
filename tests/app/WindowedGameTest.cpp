// The windowed game as a player starts it: pictures of real runs (under a private Xvfb when the test
// run has no display), and the clear refusal on a machine with no display at all.
#if SNOWLINE_HAS_WINDOW
#include "support/RenderTestSupport.h"
#include "support/XvfbDisplay.h"
#include "support/RunProcess.h"
#include "support/TraceLog.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace sl {
namespace {

using Result = test::ProcessResult;

Result RunGame(const std::string& env, const std::string& args) {
    return test::RunCommand("env " + env + " ALSOFT_DRIVERS=null " + SNOWLINE_BINARY + " " + args);
}

TEST(WindowedGame, WithNoDisplayItSaysSoAndExitsOne) {
    test::TempDir dir;
    Result r = RunGame("-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
                       "--scene PlayScene --seconds 1 --data-dir " + dir.str());
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--headless"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Xvfb"), std::string::npos) << r.output;
}

TEST(WindowedGame, AScreenshotNeedsTheWindow) {
    Result r = RunGame("", "--headless --screenshot x.png --at 1");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find("--screenshot needs the window"), std::string::npos) << r.output;
}

class WindowedRun : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!test::XvfbDisplay::Ensure(why)) GTEST_SKIP() << why;
    }
    // A picture of the run at `at` seconds (fixed 1/60 s frames, so every run agrees).
    test::Picture Shot(const std::string& name, double at, const std::string& extra) {
        std::string path = dir.str() + "/" + name;
        Result r =
            RunGame("", "--scene PlayScene --width 540 --height 960 --data-dir " + dir.str() + "/data" +
                            " --screenshot " + path + " --at " + std::to_string(at) + " " + extra);
        EXPECT_EQ(r.code, 0) << r.output;
        test::Picture pic;
        EXPECT_TRUE(test::LoadPng(path, pic)) << r.output;
        if (std::string keep = test::PictureFolder(); !keep.empty())
            std::filesystem::copy_file(path, keep + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
        return pic;
    }
    test::TempDir dir;
};

constexpr float kTopBarFraction = 0.1f; // of the screen height: the distance and gem counters

TEST_F(WindowedRun, HoldingTheRightHalfCarvesTheSkierRightWithUphillAtTheTop) {
    // Start the run with space, then hold a touch on the right half of the screen.
    std::string script = dir.File("right.txt", "0.5 key space down\n0.6 key space up\n"
                                               "1.0 touch 1 began 460 600\n3.0 touch 1 ended 460 600\n");
    std::string input = "--input " + script;
    test::Picture before = Shot("touch-before.png", 0.9, input);
    // Early enough that the gems, which the camera leaves behind as it follows across, still show.
    test::Picture after = Shot("touch-after.png", 1.7, input);
    ASSERT_GT(before.width, 0);
    ASSERT_GT(after.width, 0);
    // The camera follows the skier across, so the course tells where the skier went: the line of
    // gems straight below it at the start lies well to its left once it has carved right.
    // Saturated cyan: the grey-blue shade of the fence posts stays out.
    auto gem = [](glm::vec3 c) { return c.b > 0.6f && c.g > 0.5f && c.r < 0.35f; };
    size_t n = 0;
    glm::vec2 skier0 = before.Centroid(test::IsJacketRed, n);
    ASSERT_GT(n, 20u) << "the skier is not on screen";
    // The gem counter's icon in the top bar is a gem too; the course's gems lie below the bar.
    const glm::ivec4 course(0, int(float(before.height) * kTopBarFraction), before.width, before.height);
    glm::vec2 gems0 = before.Centroid(gem, n, course);
    ASSERT_GT(n, 10u) << "no gems below the skier";
    glm::vec2 skier1 = after.Centroid(test::IsJacketRed, n);
    ASSERT_GT(n, 20u) << "the skier is not on screen later";
    glm::vec2 gems1 = after.Centroid(gem, n, course);
    ASSERT_GT(n, 10u) << "the gems left the picture";
    EXPECT_NEAR(gems0.x, skier0.x, 15) << "the gems start straight below the skier";
    EXPECT_LT(gems1.x, skier1.x - 40) << "the skier did not move right of where it started";
    // Uphill is at the top: the skier rides in the upper half, and its ski trail, which lies behind
    // it up the slope, shows above it (and to its left, where it came from) and not below.
    EXPECT_LT(skier0.y, before.height * 0.5f);
    EXPECT_LT(skier1.y, after.height * 0.5f);
    auto trail = [](glm::vec3 c) { return c.b > 0.8f && c.b - c.r > 0.12f && c.r < 0.82f && c.g < 0.88f; };
    size_t above = 0, below = 0;
    double xAbove = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
            if (trail(after.At(x, y))) {
                if (float(y) < skier1.y - 10) {
                    ++above;
                    xAbove += x;
                } else if (float(y) > skier1.y + 30) {
                    ++below;
                }
            }
    EXPECT_GT(above, 3 * below + 20) << "above " << above << " below " << below;
    if (above > 0) {
        EXPECT_LT(xAbove / double(above), skier1.x);
    }
}

} // namespace
} // namespace sl
#endif
