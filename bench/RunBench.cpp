// A run of the play scene as a player has it: the skier steered by the autopilot. Late waves are
// reached by setting the game manager's wave counters before the run starts (as the spawner would
// have left them), then a wave of play warms the course, hazards and pool before the measure; a crash
// while measuring is continued as the rewarded continue does. Measures the frame cost at waves 1, 10
// and 30 (with the bot's share and the game's own as counters), the heap allocations per frame once
// the run is under way, the interface's share of a frame (its dispatch and tweens) with its heap
// allocations, and how far the autopilot gets over 20 seeds.
//
// Allocations are counted by replacing the global operator new for this whole benchmark binary.
#include "app/GameRunner.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/store/Prefs.h"
#include "game/GameManager.h"
#include "skier/Autopilot.h"
#include "skier/Player.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<uint64_t> gAllocations{0};
} // namespace

// Kept out of line: inlined into callers, the compiler pairs the builtin new with free and warns.
#define SL_OUT_OF_LINE __attribute__((noinline))

SL_OUT_OF_LINE void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
SL_OUT_OF_LINE void* operator new[](std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
SL_OUT_OF_LINE void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
SL_OUT_OF_LINE void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
SL_OUT_OF_LINE void operator delete(void* p) noexcept {
    std::free(p);
}
SL_OUT_OF_LINE void operator delete[](void* p) noexcept {
    std::free(p);
}
SL_OUT_OF_LINE void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
SL_OUT_OF_LINE void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace sl {
namespace {

constexpr int kContinueAfterFrames = 60; // a crashed run is continued 1 s later, before any replay
constexpr int kMeasureFrames = 600;      // 10 s of play, about two and a half segments
constexpr int kSeeds = 20;
constexpr double kMaxRunSeconds = 900; // a run that lasts this long counts as its wave then

// One run driven by the autopilot, continued (as the rewarded continue does) after each crash.
struct BotRun {
    std::unique_ptr<GameRunner> runner;
    Autopilot bot;
    int64_t botNs = 0;
    int gameOverFrames = 0;

    explicit BotRun(uint64_t seed) {
        Log::SetQuiet(true);
        Options o;
        o.headless = true;
        o.scene = "PlayScene";
        o.seed = seed;
        runner = std::make_unique<GameRunner>(o);
        std::string err;
        runner->Init(err);
        runner->engine().SetPrefs(Prefs::InMemory());
        runner->engine().input().drivers.push_back([this](Input& in, Engine& e) {
            auto t0 = std::chrono::steady_clock::now();
            bot.Drive(in, e);
            botNs +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                    .count();
        });
    }
    GameManager& gm() { return *GameManager::Instance; }
    // Before the run starts: the counters as the spawner leaves them when `wave` begins.
    void JumpToWave(int wave) {
        runner->Step(); // the scene's start-up
        GameManager& g = gm();
        for (int w = 2; w <= wave; ++w) {
            g.incrementWaveCounter();
            if (w > 3) g.intcrementRandomTreesNumber();
            g.setEnemyWave();
            if (!g.getEnemyWave()) g.setAvalancheWave();
        }
    }
    // Between frames: a crashed run is continued.
    void Tend() {
        if (gm().state != GameState::levelGameOver) {
            gameOverFrames = 0;
            return;
        }
        if (++gameOverFrames < kContinueAfterFrames) return;
        if (Player* p = runner->engine().FindObjectOfType<Player>()) p->respawnGame();
        gameOverFrames = 0;
    }
    void UntilWave(int wave) {
        while (gm().getWaveCounter() < wave) {
            Tend();
            runner->Step();
        }
    }
};

// A run at `wave`, after one wave of play at the wave before it.
void Prepare(BotRun& run, int wave) {
    run.JumpToWave(std::max(1, wave - 1));
    run.UntilWave(wave);
}

void BM_PlayFrameAtWave(benchmark::State& state) {
    BotRun run(1);
    Prepare(run, int(state.range(0)));
    run.botNs = 0;
    int64_t frames = 0, frameNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        run.Tend();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        run.runner->Step();
        frameNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                       .count();
        ++frames;
    }
    const double n = double(std::max<int64_t>(frames, 1));
    state.counters["wave"] = run.gm().getWaveCounter();
    state.counters["bot_ns"] = double(run.botNs) / n;
    state.counters["game_ns"] = double(frameNs - run.botNs) / n;
}
BENCHMARK(BM_PlayFrameAtWave)
    ->Arg(1)
    ->Arg(10)
    ->Arg(30)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kMeasureFrames)
    ->Repetitions(3);

void BM_AllocationsPerFrame(benchmark::State& state) {
    BotRun run(2);
    Prepare(run, int(state.range(0)));
    int64_t frames = 0, playFrames = 0;
    uint64_t allocations = 0, playAllocations = 0;
    for (auto _ : state) {
        run.Tend();
        // Frames of a run in play apart from those of the game-over screen of a crashed run, which the
        // benchmark continues (its interface asks for adverts).
        const bool inPlay = run.gm().state == GameState::levelPlay;
        const uint64_t before = gAllocations.load(std::memory_order_relaxed);
        run.runner->Step();
        const uint64_t made = gAllocations.load(std::memory_order_relaxed) - before;
        allocations += made;
        ++frames;
        if (inPlay && run.gm().state == GameState::levelPlay) {
            playAllocations += made;
            ++playFrames;
        }
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<int64_t>(frames, 1));
    state.counters["allocs_per_play_frame"] =
        double(playAllocations) / double(std::max<int64_t>(playFrames, 1));
    state.counters["wave"] = run.gm().getWaveCounter();
}
BENCHMARK(BM_AllocationsPerFrame)->Arg(10)->Arg(30)->Iterations(kMeasureFrames * 3);

// Timestamps around the interface's two phases of a frame: the event dispatch with the menu focus
// (between the input drivers and the UI hooks) and the tweens (between the last LateUpdate and the
// tween hooks). The skier's HUD texts change inside its Update and are part of the game's own share.
struct InterfaceClock {
    using Clock = std::chrono::steady_clock;
    Clock::time_point beforeDispatch, beforeTweens;
    int64_t ns = 0;
    uint64_t allocations = 0, allocationsAtDispatch = 0, allocationsAtTweens = 0;
};

class LastLateUpdate : public Component {
  public:
    InterfaceClock* clock = nullptr;
    int executionOrder() const override { return 1 << 30; }
    unsigned framePhases() const override { return kLateUpdate; }
    void LateUpdate() override {
        clock->beforeTweens = InterfaceClock::Clock::now();
        clock->allocationsAtTweens = gAllocations.load(std::memory_order_relaxed);
    }
};

void BM_InterfaceAtWave(benchmark::State& state) {
    BotRun run(1);
    Prepare(run, int(state.range(0)));
    Engine& e = run.runner->engine();
    InterfaceClock clock;
    // The bot's driver is registered first, so this one runs last before the queued events apply.
    e.input().drivers.push_back([&clock](Input&, Engine&) {
        clock.beforeDispatch = InterfaceClock::Clock::now();
        clock.allocationsAtDispatch = gAllocations.load(std::memory_order_relaxed);
    });
    auto since = [](InterfaceClock::Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(InterfaceClock::Clock::now() - t).count();
    };
    e.uiDispatch.push_back([&] {
        clock.ns += since(clock.beforeDispatch);
        clock.allocations += gAllocations.load(std::memory_order_relaxed) - clock.allocationsAtDispatch;
    });
    e.tweens.push_back([&] {
        clock.ns += since(clock.beforeTweens);
        clock.allocations += gAllocations.load(std::memory_order_relaxed) - clock.allocationsAtTweens;
    });
    int64_t frames = 0;
    // Started once the probe's object exists: it runs from the next frame on, and so does the count.
    e.CreateObject("InterfaceProbe").AddComponent<LastLateUpdate>().clock = &clock;
    run.runner->Step();
    clock.ns = 0;
    clock.allocations = 0;
    for (auto _ : state) {
        run.Tend();
        run.runner->Step();
        ++frames;
    }
    const double n = double(std::max<int64_t>(frames, 1));
    state.counters["interface_ns"] = double(clock.ns) / n;
    state.counters["interface_allocs_per_frame"] = double(clock.allocations) / n;
    state.counters["wave"] = run.gm().getWaveCounter();
}
BENCHMARK(BM_InterfaceAtWave)->Arg(10)->Arg(30)->Iterations(kMeasureFrames * 3);

// The wave each seed's first run reaches before its first crash, without continues.
void BM_AutopilotWaves(benchmark::State& state) {
    std::vector<int> waves;
    for (auto _ : state) {
        waves.clear();
        for (int seed = 1; seed <= kSeeds; ++seed) {
            BotRun run{uint64_t(seed)};
            const int64_t maxFrames = int64_t(kMaxRunSeconds * 60);
            for (int64_t f = 0; f < maxFrames && run.gm().state != GameState::levelGameOver; ++f)
                run.runner->Step();
            waves.push_back(run.gm().getWaveCounter());
        }
    }
    std::sort(waves.begin(), waves.end());
    state.counters["median_wave"] = (waves[kSeeds / 2 - 1] + waves[kSeeds / 2]) / 2.0;
    state.counters["min_wave"] = waves.front();
    state.counters["max_wave"] = waves.back();
    state.counters["seeds_reaching_wave_10"] =
        double(std::count_if(waves.begin(), waves.end(), [](int w) { return w >= 10; }));
}
BENCHMARK(BM_AutopilotWaves)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
} // namespace sl
