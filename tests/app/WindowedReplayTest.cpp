// A run played in a window with real input (X events from outside the game, on a private Xvfb, the
// window stepping by the real clock) is recorded and replays headless to the same distance and trace.
#if SNOWLINE_HAS_WINDOW
#include "support/RunProcess.h"
#include "support/TraceLog.h"
#include "support/XvfbDisplay.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace sl {
namespace {

// The trace without the log lines only a window writes (audio device, renderer, frame rate).
std::string GameTrace(const std::string& path) {
    std::ifstream f(path);
    std::string line, out;
    while (std::getline(f, line))
        if (line.find("\"ev\":\"log\"") == std::string::npos) out += line + "\n";
    return out;
}

TEST(WindowedReplay, ARunPlayedWithRealInputReplaysHeadlessExactly) {
    if (!test::XvfbDisplay::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (test::RunCommand("command -v xdotool").code != 0) GTEST_SKIP() << "xdotool is not installed";
    test::XvfbServer x("600x1000x24");
    ASSERT_TRUE(x.running()) << x.why();
    test::TempDir dir;
    const std::string d = dir.str();
    // Start, a carve right, then a long one left that takes the skier off the course, all by the real
    // clock while the window runs however fast the software renderer lets it.
    const std::string play =
        "export DISPLAY=" + x.display() + " ALSOFT_DRIVERS=null; " + SNOWLINE_BINARY +
        " --scene PlayScene --width 540 --height 960 --seconds 9 --data-dir " + d + "/data --trace " + d +
        "/window.trace --record " + d + "/run.rec >" + d +
        "/window.log 2>&1 & game=$!; "
        "w=$(xdotool search --sync --name Snowline | head -1); sleep 1; "
        "xdotool key --window $w space; sleep 1.2; "
        "xdotool mousemove --window $w 420 600 mousedown 1; sleep 0.8; xdotool mouseup 1; sleep 0.6; "
        "xdotool mousemove --window $w 100 600 mousedown 1; sleep 2.5; xdotool mouseup 1; "
        "wait $game";
    test::ProcessResult r = test::RunCommand("timeout 120 bash -c '" + play + "'");
    ASSERT_EQ(r.code, 0) << r.output << test::RunCommand("cat " + d + "/window.log").output;

    test::ProcessResult replay = test::RunCommand(std::string(SNOWLINE_BINARY) + " --replay " + d +
                                                  "/run.rec --trace " + d + "/replay.trace");
    ASSERT_EQ(replay.code, 0) << replay.output;

    const std::string window = GameTrace(d + "/window.trace"), headless = GameTrace(d + "/replay.trace");
    std::vector<test::Json> gameOvers = test::Events(test::ReadTrace(d + "/window.trace"), "gameover");
    ASSERT_FALSE(gameOvers.empty()) << "the run was meant to end off the course";
    const int distance = gameOvers.back()["distance"].get<int>();
    EXPECT_NE(replay.output.find("replay: distance " + std::to_string(distance) + " m"), std::string::npos)
        << replay.output;
    EXPECT_TRUE(window == headless) << "the replay's trace differs from the window's";
    EXPECT_GT(window.size(), 10000u);
}

} // namespace
} // namespace sl
#endif
