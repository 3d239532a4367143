// A run of the play scene as a player has it: the skier steered by the autopilot. Late waves are
// reached by setting the game manager's wave counters before the run starts (as the spawner would
// have left them), then a wave of play warms the course, hazards and pool before the measure; a crash
// while measuring is continued as the rewarded continue does. Measures the frame cost at waves 1, 10
// and 30 (with the bot's share and the game's own as counters), the heap allocations per frame once
// the run is under way, the interface's share of a frame (its dispatch and tweens) with its heap
// allocations, and how far the autopilot gets over 20 seeds.
//
// Allocations are counted by the replacement global operator new this benchmark binary links.
#include "alloc/AllocationCounter.h"
#include "app/GameRunner.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "game/GameManager.h"
#include "support/BotRun.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace sl {
namespace {

using test::AllocationCounter;
using test::BotRun;

constexpr int kMeasureFrames = 600; // 10 s of play, about two and a half segments
constexpr int kSeeds = 20;
constexpr double kMaxRunSeconds = 900; // a run that lasts this long counts as its wave then

void BM_PlayFrameAtWave(benchmark::State& state) {
    BotRun run(1);
    run.Prepare(int(state.range(0)));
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
    run.Prepare(int(state.range(0)));
    int64_t frames = 0, playFrames = 0;
    uint64_t allocations = 0, playAllocations = 0;
    for (auto _ : state) {
        run.Tend();
        // Frames of a run in play apart from those of the game-over screen of a crashed run, which the
        // benchmark continues (its interface asks for adverts).
        const bool inPlay = run.gm().state == GameState::levelPlay;
        const uint64_t before = AllocationCounter::Count();
        run.runner->Step();
        const uint64_t made = AllocationCounter::Count() - before;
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
        clock->allocationsAtTweens = AllocationCounter::Count();
    }
};

void BM_InterfaceAtWave(benchmark::State& state) {
    BotRun run(1);
    run.Prepare(int(state.range(0)));
    Engine& e = run.runner->engine();
    InterfaceClock clock;
    // The bot's driver is registered first, so this one runs last before the queued events apply.
    e.input().drivers.push_back([&clock](Input&, Engine&) {
        clock.beforeDispatch = InterfaceClock::Clock::now();
        clock.allocationsAtDispatch = AllocationCounter::Count();
    });
    auto since = [](InterfaceClock::Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(InterfaceClock::Clock::now() - t).count();
    };
    e.uiDispatch.push_back([&] {
        clock.ns += since(clock.beforeDispatch);
        clock.allocations += AllocationCounter::Count() - clock.allocationsAtDispatch;
    });
    e.tweens.push_back([&] {
        clock.ns += since(clock.beforeTweens);
        clock.allocations += AllocationCounter::Count() - clock.allocationsAtTweens;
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
