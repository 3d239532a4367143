// The simulation version names what a run record replays against: the course data and how the game
// plays a seed. When either changes, a record made before replays differently, so the version must
// change with it. This pins a fingerprint of both to the version; a change that moves the fingerprint
// must bump kSimulationVersion and pin the new value here.
#include "game/RunRecord.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sl {
namespace {

struct Fingerprint {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    void Add(std::string_view s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ull;
        }
    }
};

// The version and the fingerprint it was pinned with.
constexpr uint32_t kPinnedVersion = 1;
constexpr uint64_t kPinnedFingerprint = 0x9e8969d2c4b0f912ull;

TEST(SimulationVersion, ChangesWithTheCourseDataAndTheWayASeedPlays) {
    Fingerprint f;
    // Every course data file, in name order.
    std::vector<std::filesystem::path> files;
    for (auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(SNOWLINE_SOURCE_DIR) + "/assets/course"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        f.Add(p.filename().string());
        f.Add(s.str());
    }
    // What the simulation does with one seed and the bot's input: where the skier goes, what the course
    // lays out, what the hazards do, how the runs end (not sounds or interface texts).
    test::GameRun run("PlayScene");
    run.options.seed = 11;
    run.options.autopilot = true;
    run.options.tracePose = true;
    run.Run(40);
    size_t kept = 0;
    for (const test::Json& ev : run.trace) {
        const std::string kind = ev.value("ev", "");
        if (kind != "pose" && kind != "spawn" && kind != "tree" && kind != "hazard" && kind != "gameover")
            continue;
        f.Add(ev.dump());
        ++kept;
    }
    ASSERT_GT(kept, 2000u);
    char shown[32];
    std::snprintf(shown, sizeof shown, "0x%016llxull", (unsigned long long)f.h);
    EXPECT_EQ(kSimulationVersion, kPinnedVersion) << "a new version: pin its fingerprint, " << shown;
    EXPECT_EQ(f.h, kPinnedFingerprint)
        << "the course data or the simulation changed: bump kSimulationVersion "
           "(game/RunRecord.h) and pin the new fingerprint "
        << shown << " with it here";
}

} // namespace
} // namespace sl
