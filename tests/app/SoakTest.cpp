// An hour of autopilot play in game time, run under the sanitizers too: the game keeps playing run
// after run, and its resident memory at the end is close to what it was once play had settled.
#include "app/GameRunner.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace sl {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr double kSoakSeconds = 3600;   // game time
constexpr double kSettleSeconds = 120;  // pools and caches fill during the first runs
constexpr int64_t kMaxGrowthMiB = 8;    // without the sanitizers, whose quarantine keeps freed memory
constexpr int32_t kMinBestMeters = 200; // the autopilot gets this far in an hour

int64_t ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * int64_t(sysconf(_SC_PAGESIZE)) / 1024;
}

TEST(Soak, AnHourOfAutopilotPlayKeepsPlayingWithFlatMemory) {
    Log::SetQuiet(true);
    test::TempDir dir;
    Options o;
    o.headless = true;
    o.scene = "PlayScene";
    o.autopilot = true;
    o.dataDir = (dir.path / "data").string();
    int64_t start = 0, end = 0;
    {
        GameRunner game(o);
        std::string error;
        ASSERT_TRUE(game.Init(error)) << error;
        game.StepSeconds(kSettleSeconds);
        start = ResidentKiB();
        game.StepSeconds(kSoakSeconds - kSettleSeconds);
        end = ResidentKiB();
    }
    std::printf("soak: %.0f s of play, resident %lld KiB after %.0f s and %lld KiB at the end%s\n",
                kSoakSeconds, (long long)start, kSettleSeconds, (long long)end,
                kSanitized ? " (sanitized)" : "");
    RecordProperty("rss_start_kib", std::to_string(start));
    RecordProperty("rss_end_kib", std::to_string(end));
    auto store = Prefs::Open(o.dataDir);
    EXPECT_GE(store->GetInt("highScore"), kMinBestMeters);
    EXPECT_GT(store->GetInt("inGameCurrency"), 0);
    if (!kSanitized) {
        EXPECT_LE(end - start, kMaxGrowthMiB * 1024);
    }
}

} // namespace
} // namespace sl
