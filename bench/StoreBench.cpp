// Frame times of autopilot play while another program holds the progress store with an exclusive lock
// (a backup, a sync tool, the sqlite3 shell in a transaction): every run's end writes the best, the gems
// and the advert counter, and none of those writes may hold up its frame. Reports the longest frame,
// the 99th percentile, how many frames took over 20 ms and how many run ends (store writes) fell in
// the measure. The store is a real file in a fresh folder; the holder is a child process.
#include "app/GameRunner.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "game/GameManager.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sl {
namespace {

namespace fs = std::filesystem;

constexpr int kMeasureFrames = 60 * 60 * 10; // ten minutes of game time: a few dozen run ends
constexpr double kSlowFrameMs = 20;          // a frame longer than this is a visible stall

// A child process that takes an exclusive lock on the file and keeps it until it is killed.
pid_t HoldExclusively(const std::string& file) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        sqlite3* db = nullptr;
        constexpr int kBusyMs = 5000; // the game may be committing its start-up writes
        char ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                  sqlite3_busy_timeout(db, kBusyMs) == SQLITE_OK &&
                  sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
        (void)!write(ready[1], &ok, 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1 || !ok) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    close(ready[0]);
    return pid;
}

void BM_PlayWhileAnotherProgramHoldsTheStore(benchmark::State& state) {
    Log::SetQuiet(true);
    std::string folder = (fs::temp_directory_path() / "snowline-store-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<double> ms;
    ms.reserve(kMeasureFrames);
    int runEnds = 0;
    for (auto _ : state) {
        Options o;
        o.headless = true;
        o.scene = "PlayScene";
        o.autopilot = true;
        o.seed = 5;
        o.dataDir = folder + "/data";
        GameRunner runner(o);
        std::string error;
        if (!runner.Init(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        runner.StepFrames(10);
        const pid_t holder = HoldExclusively(o.dataDir + "/snowline.db");
        if (holder < 0) {
            state.SkipWithError("the holder could not lock the store");
            break;
        }
        GameState last = GameState::Intro;
        for (int i = 0; i < kMeasureFrames; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            runner.Step();
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            const GameState now = GameManager::Instance ? GameManager::Instance->state : GameState::Intro;
            if (now == GameState::levelGameOver && last != GameState::levelGameOver) ++runEnds;
            last = now;
        }
        // Let go before the game quits, so its last save goes in.
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ms.empty()) return;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    state.counters["frames"] = double(ms.size());
    state.counters["run_ends"] = runEnds;
    state.counters["max_ms"] = sorted.back();
    state.counters["p99_ms"] = sorted[sorted.size() * 99 / 100];
    state.counters["median_ms"] = sorted[sorted.size() / 2];
    state.counters["over_20ms"] =
        double(std::count_if(ms.begin(), ms.end(), [](double m) { return m > kSlowFrameMs; }));
}
BENCHMARK(BM_PlayWhileAnotherProgramHoldsTheStore)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace sl
