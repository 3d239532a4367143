// A continue bought with an advert goes on: the skier is set back on snow and skis, even when a goat
// knocked it far downhill and the snow at its respawn point went back to the pool meanwhile.
#include "app/GameRunner.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "game/GameManager.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

constexpr uint64_t kGoatKnockDownSeed = 7; // the autopilot's first run ends on a goat, then continues
constexpr int kFrames = 80 * 60;
constexpr int kMinContinuedFrames = 60; // a continued run that ends sooner gave the player nothing

TEST(ContinueOnSnow, AContinuedRunAfterAGoatsKnockDownSkisOn) {
    Log::SetQuiet(true);
    TempDir dir;
    Options o;
    o.headless = true;
    o.scene = "PlayScene";
    o.autopilot = true;
    o.seed = kGoatKnockDownSeed;
    o.dataDir = (dir.path / "data").string();
    GameRunner game(o);
    std::string error;
    ASSERT_TRUE(game.Init(error)) << error;

    // With this seed the first run's game over is followed by the rewarded continue (the autopilot
    // takes the first offer); frames in play are counted from it to the next game over. A run that
    // starts and ends in one frame is never seen in play between frames, so it counts none.
    GameState last = GameState::Intro;
    bool crashed = false, continued = false, ended = false;
    int framesInPlay = 0;
    for (int f = 0; f < kFrames && !ended; ++f) {
        game.Step();
        const GameState s = GameManager::Instance->state;
        if (!crashed && s == GameState::levelGameOver) crashed = true;
        if (crashed && !continued && s == GameState::levelIdle) continued = true;
        if (continued && s == GameState::levelPlay) ++framesInPlay;
        if (continued && s == GameState::levelGameOver && last != s) ended = true;
        last = s;
    }
    ASSERT_TRUE(continued) << "the autopilot never continued a run";
    EXPECT_GE(framesInPlay, kMinContinuedFrames);
}

} // namespace
} // namespace sl::test
