// What checking a run costs the server: a three-minute session played by the bot (its record as the
// game sends it) replayed on the game's own simulation with nothing else around it, as the
// leaderboard server does. Counters: replays a second and play seconds replayed per wall second.
#include "app/GameRunner.h"
#include "game/RunRecord.h"
#include "game/RunSimulation.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>

namespace sl {
namespace {

constexpr int64_t kSessionSteps = 60 * 180; // three minutes of play

RunRecord ThreeMinutes() {
    std::string dir = (std::filesystem::temp_directory_path() / "snowline-replay-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return {};
    Options o;
    o.headless = true;
    o.scene = "PlayScene";
    o.seed = 5;
    o.autopilot = true;
    o.dataDir = dir;
    RunRecord r;
    {
        GameRunner runner(o);
        std::string error;
        if (runner.Init(error)) {
            runner.StepFrames(kSessionSteps);
            runner.recorder().Snapshot(r, true);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return r;
}

void BM_ReplayThreeMinuteSession(benchmark::State& state) {
    const RunRecord record = ThreeMinutes();
    int32_t distance = 0;
    for (auto _ : state) {
        ReplayResult r = ReplayRun(record);
        distance = r.distance;
        benchmark::DoNotOptimize(distance);
    }
    state.counters["replays_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(
        double(state.iterations()) * double(kSessionSteps) / 60.0, benchmark::Counter::kIsRate);
    state.counters["record_bytes"] = double(record.Encode().size());
    state.counters["events"] = double(record.events.size());
    state.counters["distance"] = distance;
}
BENCHMARK(BM_ReplayThreeMinuteSession)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
} // namespace sl
