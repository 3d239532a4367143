/*
 * Rebuilds a recorded session in a fresh engine, runs it step by step and reports how far the
 * skier got. The recorded seed, screen, platform and stored values go in before the scene loads,
 * the point at which they were taken. The replayer then supplies the input while the loop counts
 * steps and watches the clock.
 */
#include "game/RunSimulation.h"

#include "engine/core/Engine.h"
#include "engine/store/Prefs.h"
#include "game/RunReplayer.h"
#include "game/Settings.h"
#include "online/AdsSettings.h"
#include "online/HouseAdService.h"
#include "online/LeaderboardService.h"
#include "scenes/GameScenes.h"
#include "skier/Player.h"

#include <chrono>

namespace sl {

namespace {
constexpr int64_t kStepsBetweenClockChecks = 256; // the wall clock is read this seldom
}

ReplayResult ReplayRun(const RunRecord& record, const ReplayLimits& limits) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    ReplayResult result;
    // Declared outside the engine's block so that it outlives the engine, whose input driver
    // points to it.
    RunReplayer replayer(record);
    if (replayer.Steps() > limits.maxSteps) {
        result.outcome = ReplayResult::Outcome::TooLong;
        return result;
    }
    {
        // Set up as the headless game is (GameRunner), with the store and the board in memory.
        Engine e;
        e.random.Seed(record.seed);
        e.time.fixed = true;
        e.screenWidth = record.width;
        e.screenHeight = record.height;
        e.platformName = record.ios ? "ios" : "android";
        HouseAdService::Install(AdsSettings{});
        e.SetPrefs(Prefs::InMemory());
        for (auto& [key, value] : record.prefs)
            e.prefs().SetInt(key, int32_t(value));
        InstallLeaderboard(LeaderboardConfig{});
        settings::ApplyAll(e);
        replayer.Attach(e);
        RegisterGameScenes(e);
        e.LoadSceneNow(record.startScene == 1 ? "PlayScene" : "IntroScene");
        const int64_t steps = replayer.Steps();
        for (int64_t i = 0; i < steps; ++i) {
            // A run of 1000 steps reads the clock at steps 0, 256, 512 and 768, so a slow set-up
            // can end the replay with no step run.
            if (i % kStepsBetweenClockChecks == 0 &&
                std::chrono::duration<double>(Clock::now() - start).count() > limits.maxSeconds) {
                result.outcome = ReplayResult::Outcome::OverTime;
                break;
            }
            e.Step();
            ++result.steps;
        }
        Player* p = e.FindObjectOfType<Player>();
        // Also filled in after running out of time, when it is the distance so far. The fraction
        // is cut off: 123.9 gives 123.
        result.distance = p ? int32_t(p->getDistance()) : 0;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

} // namespace sl
