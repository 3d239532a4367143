// The intro's time line: voice lines, the automatic start and the start button, as a player meets them.
#include "support/TraceLog.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

using test::Events;
using test::GameRun;

// An empty list gives -1, a time no run can have, so an event that never came fails the caller's
// comparison with a plain number instead of reading front() of an empty vector.
double FirstTime(const std::vector<test::Json>& evs) {
    return evs.empty() ? -1 : evs.front()["t"].get<double>();
}

TEST(IntroScene, WithoutAPressTheVoicesPlayAndThePlaySceneLoadsAtNineAndAHalfSeconds) {
    GameRun run;
    run.Run(10);
    auto theme = Events(run.trace, "sound", "name", "theme");
    // Events takes any list of events, its own result included, so filters on several fields are
    // built by nesting calls.
    auto themePlays = Events(theme, "sound", "op", "play");
    ASSERT_EQ(themePlays.size(), 1u) << "the theme starts once and is not restarted by the scene change";
    EXPECT_DOUBLE_EQ(FirstTime(themePlays), 0);
    EXPECT_NEAR(FirstTime(Events(Events(run.trace, "sound", "name", "childTalk"), "sound", "op", "play")),
                5.2, 1e-6);
    EXPECT_NEAR(FirstTime(Events(Events(run.trace, "sound", "name", "adultTalk"), "sound", "op", "play")),
                6.6, 1e-6);
    auto scenes = Events(run.trace, "scene", "name", "PlayScene");
    ASSERT_EQ(scenes.size(), 1u);
    // The load may land one frame of 1/60 s off 9.5; the extra 1e-9 absorbs rounding at that edge.
    EXPECT_NEAR(FirstTime(scenes), 9.5, 1.0 / 60 + 1e-9);
    EXPECT_EQ(scenes.front()["index"], 1);
}

struct PressCase {
    const char* name;
    double pressAt;
    // Always pressAt plus 1.5: a press at 3.0 loads at 4.5.
    double loadAt;
    // The voices start at 5.2 and 6.6, so a load at 4.5 comes before both, while presses at 6.7
    // and 7.5 come after both.
    bool childTalks;
    bool adultTalks;
};

class IntroPress : public ::testing::TestWithParam<PressCase> {};

TEST_P(IntroPress, ThePlaySceneLoadsOnceOneAndAHalfSecondsAfterTheFirstStart) {
    const PressCase& c = GetParam();
    GameRun run;
    char script[64];
    std::snprintf(script, sizeof script, "%.2f click startGame\n", c.pressAt);
    // Eleven seconds runs past the automatic start at 9.5, so a second load on top of the pressed
    // one would break the count of one below.
    run.Run(11, script);
    auto scenes = Events(run.trace, "scene", "name", "PlayScene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_NEAR(FirstTime(scenes), c.loadAt, 1e-6);
    auto played = [&](const char* n) {
        return !Events(Events(run.trace, "sound", "name", n), "sound", "op", "play").empty();
    };
    EXPECT_EQ(played("childTalk"), c.childTalks);
    EXPECT_EQ(played("adultTalk"), c.adultTalks);
}

// A scripted click is a tap at the time given: the button acts in that frame.
INSTANTIATE_TEST_SUITE_P(Cases, IntroPress,
                         ::testing::Values(PressCase{"early", 3.0, 4.5, false, false},
                                           PressCase{"beforeAutomatic", 7.5, 9.0, true, true},
                                           PressCase{"afterBothVoices", 6.7, 8.2, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IntroScene, TheSameSeedAndInputGiveAByteIdenticalTrace) {
    auto once = [] {
        GameRun run;
        run.options.seed = 42;
        // The click at 7.5 loads the scene at 9.0, so the ten seconds compared also cover the
        // scene change.
        run.Run(10, "2.0 touch 1 began 300 900\n2.5 touch 1 ended 300 900\n7.5 click startGame\n");
        std::string all;
        for (auto& j : run.trace)
            all += j.dump() + "\n";
        return all;
    };
    std::string a = once(), b = once();
    // Two empty traces would compare equal and prove nothing.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

} // namespace
} // namespace sl
