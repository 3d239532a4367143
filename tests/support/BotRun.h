#pragma once
// A headless run of the play scene as a player has it: the skier steered by the autopilot, a crash
// continued as the rewarded continue does. Late waves are reached by setting the game manager's wave
// counters before the run starts, as the spawner would have left them. Shared by the benchmarks and
// the allocation test.
#include "app/GameRunner.h"
#include "game/GameManager.h"
#include "skier/Autopilot.h"

#include <cstdint>
#include <memory>

namespace sl::test {

struct BotRun {
    static constexpr int kContinueAfterFrames = 60; // a crashed run is continued 1 s later

    std::unique_ptr<GameRunner> runner;
    Autopilot bot;
    int64_t botNs = 0; // time spent in the autopilot's driver
    int gameOverFrames = 0;

    explicit BotRun(uint64_t seed);
    GameManager& gm() { return *GameManager::Instance; }
    // Before the run starts: the counters as the spawner leaves them when `wave` begins.
    void JumpToWave(int wave);
    // Between frames: a crashed run is continued.
    void Tend();
    void UntilWave(int wave);
    // A run at `wave`, after one wave of play at the wave before it.
    void Prepare(int wave);
};

} // namespace sl::test
