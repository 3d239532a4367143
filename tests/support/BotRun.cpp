/*
 * Drives the play scene with an autopilot hooked in as an input driver and timed on each call.
 * Prepare sets the wave counters first and then plays on, tending to a game over before each step.
 */
#include "support/BotRun.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/store/Prefs.h"
#include "skier/Player.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace sl::test {

BotRun::BotRun(uint64_t seed) {
    Log::SetQuiet(true);
    Options o;
    o.headless = true;
    o.scene = "PlayScene";
    o.seed = seed;
    runner = std::make_unique<GameRunner>(o);
    std::string err;
    runner->Init(err);
    runner->engine().SetPrefs(Prefs::InMemory());
    // The driver keeps this object's address, so a BotRun must stay where it was built.
    runner->engine().input().drivers.push_back([this](Input& in, Engine& e) {
        auto t0 = std::chrono::steady_clock::now();
        bot.Drive(in, e);
        botNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                     .count();
    });
}

void BotRun::JumpToWave(int wave) {
    runner->Step(); // the scene's start-up
    GameManager& g = gm();
    for (int w = 2; w <= wave; ++w) {
        g.incrementWaveCounter();
        // Waves 4 and up each add one call: a jump to 5 makes two.
        if (w > 3) g.intcrementRandomTreesNumber();
        g.setEnemyWave();
        if (!g.getEnemyWave()) g.setAvalancheWave();
    }
}

void BotRun::Tend() {
    if (gm().state != GameState::levelGameOver) {
        gameOverFrames = 0;
        return;
    }
    // The first 59 game-over calls only count; the 60th respawns the player.
    if (++gameOverFrames < kContinueAfterFrames) return;
    if (Player* p = runner->engine().FindObjectOfType<Player>()) p->respawnGame();
    gameOverFrames = 0;
}

void BotRun::UntilWave(int wave) {
    while (gm().getWaveCounter() < wave) {
        Tend();
        runner->Step();
    }
}

void BotRun::Prepare(int wave) {
    // Wave 5 jumps to 4 and plays into 5; wave 1 stays at 1.
    JumpToWave(std::max(1, wave - 1));
    UntilWave(wave);
}

} // namespace sl::test
