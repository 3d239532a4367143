// The windowed smoke test, run from CTest: scripts/smoke-window starts Xvfb, plays 5 s of an
// autopilot run and has this binary inspect the screenshot (SmokeScreenshot, only with a picture).
#if SNOWLINE_HAS_WINDOW
#include "support/RenderTestSupport.h"
#include "support/XvfbDisplay.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sl {
namespace {

TEST(WindowSmoke, TheScriptPasses) {
    if (!test::XvfbDisplay::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    std::string cmd = std::string("SNOWLINE_BIN='") + SNOWLINE_BINARY + "' SNOWLINE_TESTS_BIN='" + self +
                      "' '" + SNOWLINE_SOURCE_DIR + "/scripts/smoke-window'";
    if (std::string keep = test::PictureFolder(); !keep.empty())
        cmd = "SNOWLINE_SMOKE_KEEP='" + keep + "/smoke.png' " + cmd;
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "the smoke test cannot run here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Not blank: many colours, and the skier's jacket in the upper middle where the camera keeps it.
TEST(SmokeScreenshot, ShowsTheSkierOnTheCourse) {
    const char* path = std::getenv("SNOWLINE_SMOKE_PNG");
    if (!path) GTEST_SKIP() << "run by scripts/smoke-window";
    test::Picture pic;
    ASSERT_TRUE(test::LoadPng(path, pic)) << path;
    EXPECT_EQ(pic.width, 540);
    EXPECT_EQ(pic.height, 960);
    EXPECT_GT(pic.DistinctColors(), 200u);
    size_t red = 0;
    glm::vec2 skier = pic.Centroid(test::IsJacketRed, red);
    ASSERT_GT(red, 20u) << "no skier in the picture";
    EXPECT_GT(skier.x, pic.width * 0.3f);
    EXPECT_LT(skier.x, pic.width * 0.7f);
    EXPECT_GT(skier.y, pic.height * 0.15f);
    EXPECT_LT(skier.y, pic.height * 0.55f);
}

} // namespace
} // namespace sl
#endif
