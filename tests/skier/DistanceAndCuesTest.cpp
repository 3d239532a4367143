// Distance, its messages, the new-best badge, the game-over message and the voice cues of a run.
#include "engine/store/Prefs.h"
#include "game/Layers.h"
#include "skier/SkierWorld.h"
#include "ui/UIPlayScene.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace sl::test {
namespace {

// Rides a skier down a slope built in code, mostly into a row of rocks, and then checks what the
// ride left behind in the event trace and the stored preferences. A setup callback places the
// obstacles and gems, the run is started after two frames, and the world is stepped at 60 frames a
// second. The trace is read only after extra seconds have passed, because some cues follow their
// cause with a delay. Timing is checked by comparing frame numbers.
constexpr glm::vec3 kRow{4000, 1, 4};

float Units(float meters) {
    return meters / Player::kUnitsToMeters;
}

// The state is tested before each step and once more after the last, so a change in the final
// allowed frame still counts. No frame is stepped once the state has come, which lets callers take
// the crash frame from w.frame().
bool RunUntil(SkierWorld& w, GameState s, double seconds) {
    for (int i = 0; i < int(seconds * 60) && w.state() != s; ++i)
        w.Frames(1);
    return w.state() == s;
}

std::vector<Json> Plays(const std::vector<Json>& trace, const std::string& sound) {
    std::vector<Json> out;
    for (const Json& j : Events(trace, "sound", "name", sound))
        if (j["op"] == "play") out.push_back(j);
    return out;
}

TEST(SkierDistance, MessagesAndNewBestDependOnTheStoredBest) {
    struct Case {
        int storedBest;
        bool newBest; // shown only when a best exists and is beaten
    } cases[] = {{0, false}, {20, true}, {80, false}};
    // The rock at 56 m lies past the 50 m message and between the stored bests: 56 beats 20 but
    // not 80, and a stored 0 counts as no best at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedBest);
        SkierWorld w(
            [&](Scene& s) {
                SkierWorld::AddTrigger(s, "rock", "Obstacle", layers::Obstacles, {0, -Units(56), -1}, kRow);
                UIPlayScene& ui = s.CreateObject("ui").AddComponent<UIPlayScene>();
                GameObject& badge = s.CreateObject("newBestText");
                badge.SetActive(false);
                ui.newBestText = &badge;
            },
            SkierWorld::kWideSlope, [&](Engine& e) { e.prefs().SetInt("highScore", c.storedBest); });
        w.Frames(2);
        EXPECT_FLOAT_EQ(w.player().getDistance(), 0);
        w.StartRun();
        ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 15));
        // w.frame() is already the number of the next frame to step, so the crash was traced under
        // the one before.
        const int64_t crashed = w.frame() - 1;
        w.Seconds(2);
        auto trace = w.Trace();
        EXPECT_EQ(Events(trace, "message", "text", "50 meter!").size(), 1u);
        EXPECT_EQ(Events(trace, "message", "text", "NEW HIGHSCORE!!").size(), c.newBest ? 1u : 0u);
        EXPECT_EQ(Events(trace, "ui", "object", "newBestText").size(), c.newBest ? 1u : 0u);
        // The new-best chime: "respawn" 1.5 s after the crash (the start-up's own "respawn" is at frame 1).
        int chimes = 0;
        for (const Json& j : Plays(trace, "respawn"))
            if (j["f"].get<int64_t>() == crashed + 90) ++chimes;
        EXPECT_EQ(chimes, c.newBest ? 1 : 0);
        // A shorter run must leave the stored best alone: with 80 stored, a crash near 56 m keeps
        // 80.
        EXPECT_EQ(w.e().prefs().GetInt("highScore"), std::max(c.storedBest, int(w.player().getDistance())));
    }
}

TEST(SkierCues, GameOverMessageAndCrashVoices) {
    SkierWorld w([&](Scene& s) {
        SkierWorld::AddTrigger(s, "rock", "Obstacle", layers::Obstacles, {0, -Units(20), -1}, kRow);
    });
    w.Frames(2);
    w.StartRun();
    ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 10));
    const int64_t crashed = w.frame() - 1;
    w.Seconds(2);
    auto trace = w.Trace();
    const std::vector<std::string> endings = {"That's gotta hurt!", "Ouch!!", "Game Over man!",
                                              "What a shame!"};
    int shown = 0;
    // Only messages of the crash frame count, so one shown at another time cannot disturb the
    // total.
    for (const Json& j : Events(trace, "message"))
        if (j["f"].get<int64_t>() == crashed) {
            EXPECT_NE(std::find(endings.begin(), endings.end(), j["text"].get<std::string>()), endings.end());
            ++shown;
        }
    EXPECT_EQ(shown, 1);
    // The crash and the crash on landing each call out, and each call is answered 0.7 s later.
    auto first = Plays(trace, "start_voice_3"), second = Plays(trace, "crash_voice_1");
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    // 0.7 s at 60 frames a second is 42 frames.
    EXPECT_EQ(second[0]["f"].get<int64_t>() - first[0]["f"].get<int64_t>(), 42);
}

TEST(SkierCues, GemVoiceRestsTwentySeconds) {
    SkierWorld w([&](Scene& s) {
        for (int i = 0; i < 4; ++i)
            SkierWorld::AddGemRow(s, -Units(5) - float(i) * 6);
        // At about 12 units a second the first four gems pass within 18 units, or 1.5 s, inside
        // one rest of the voice. The late gem lies 282 units beyond the fourth, about 23 s, so the
        // voice may sound again.
        SkierWorld::AddGemRow(s, -Units(5) - 12 * 25); // about 25 s later
    });
    w.Frames(2);
    w.StartRun();
    w.Seconds(30);
    EXPECT_EQ(w.state(), GameState::levelPlay);
    EXPECT_EQ(w.player().getInGameCurrencyRun(), 5);
    auto trace = w.Trace();
    EXPECT_EQ(Plays(trace, "start_voice_4").size(), 2u) << "the first four gems and the late one";
    int buzzes = 0;
    for (const Json& j : Events(trace, "vibrate"))
        if (j["ms"] == 10) ++buzzes;
    // The short buzz has no rest: each of the five gems gives one, though the voice is heard
    // twice.
    EXPECT_EQ(buzzes, 5);
}

} // namespace
} // namespace sl::test
