// The autopilot drives the skier with the same input a player makes: it starts the run, threads the
// gaps it sees ahead through the physics world, and takes the replay after a crash.
#include "skier/Autopilot.h"
#include "engine/input/Input.h"
#include "game/Layers.h"
#include "skier/SkierWorld.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

constexpr float kGateSpacing = 30; // units down the slope between two walls
constexpr float kGapWidth = 5;     // units: room for the skier and the margin the bot keeps
constexpr float kWallReach = 20;   // units either side of the centre line

// A wall of obstacles across the course with one gap centred on `gapX`.
void Wall(Scene& s, float y, float gapX) {
    const float left = gapX - kGapWidth / 2, right = gapX + kGapWidth / 2;
    SkierWorld::AddTrigger(s, "rock", "Obstacle", layers::Obstacles, {(left - kWallReach) / 2, y, -1},
                           {left + kWallReach, 1, 4});
    SkierWorld::AddTrigger(s, "rock", "Obstacle", layers::Obstacles, {(right + kWallReach) / 2, y, -1},
                           {kWallReach - right, 1, 4});
}

TEST(Autopilot, StartsTheRunAndThreadsTheGaps) {
    // Neighbouring gaps at most 9 units apart: reachable in 30 units at the skier's swing.
    const float gaps[] = {-6, 2, -3, 5, -2, 4, -4, 3, -3, 1};
    SkierWorld w([&](Scene& s) {
        for (size_t i = 0; i < std::size(gaps); ++i)
            Wall(s, -40 - kGateSpacing * float(i), gaps[i]);
    });
    Autopilot bot;
    bot.Attach(w.e());
    w.Seconds(1);
    EXPECT_EQ(w.state(), GameState::levelPlay);
    EXPECT_EQ(bot.runsStarted(), 1);
    const float lastWall = -40 - kGateSpacing * float(std::size(gaps) - 1);
    for (int i = 0; i < 60 * 60 && w.player().transform().position().y > lastWall - 10; ++i)
        w.Frames(1);
    EXPECT_EQ(w.state(), GameState::levelPlay) << "crashed at y " << w.player().transform().position().y;
    EXPECT_LT(w.player().transform().position().y, lastWall);
    // It steered with taps on both halves of the screen, as a player does.
    auto trace = w.Trace();
    int left = 0, right = 0;
    for (const Json& j : Events(trace, "anim", "op", "fire")) {
        if (j["trigger"] == "left") ++left;
        if (j["trigger"] == "right") ++right;
    }
    EXPECT_GT(left, 3);
    EXPECT_GT(right, 3);
}

TEST(Autopilot, StaysOnTheSnow) {
    // A course as wide as the real one, with nothing on it: the bot keeps to it.
    SkierWorld w({}, 24);
    Autopilot bot;
    bot.Attach(w.e());
    w.Seconds(40);
    EXPECT_EQ(w.state(), GameState::levelPlay);
    EXPECT_LT(std::fabs(w.player().transform().position().x), 10);
}

// Notes the frame in which the "r" key went down.
struct ReloadKeyWatch : Component {
    int64_t frame = -1;
    void Update() override {
        Engine& e = Engine::Get();
        if (frame < 0 && e.input().GetKeyDown(Key::R)) frame = e.time.frameCount;
    }
};

TEST(Autopilot, TakesTheReplayAfterACrash) {
    ReloadKeyWatch* watch = nullptr;
    SkierWorld w([&](Scene& s) {
        Wall(s, -40, 100);
        watch = &s.CreateObject("watch").AddComponent<ReloadKeyWatch>();
    });
    Autopilot bot;
    bot.Attach(w.e());
    for (int i = 0; i < 60 * 15 && w.state() != GameState::levelGameOver; ++i)
        w.Frames(1);
    ASSERT_EQ(w.state(), GameState::levelGameOver);
    const int64_t crashed = w.frame();
    w.Seconds(4);
    // Without a game-over screen in the scene the bot asks for the reload with the "r" key.
    ASSERT_GE(watch->frame, 0);
    EXPECT_NEAR(double(watch->frame - crashed) / 60.0, Autopilot::kReplayDelay, 0.1);
    EXPECT_GE(bot.replays(), 1);
}

} // namespace
} // namespace sl::test
