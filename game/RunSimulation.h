#pragma once
// Plays a run record back on the game's own simulation with nothing else around it: no window, no
// sound device, no files (the store and the leaderboard in memory). What the leaderboard server
// checks a submitted run with, and what a replay benchmark measures. Bounded by steps and by time.
// The game keeps per-thread state, so replays may run on several threads, one at a time on each.
#include "game/RunRecord.h"

#include <cstdint>
#include <string>

namespace sl {

struct ReplayLimits {
    int64_t maxSteps = RunRecord::kMaxSteps;
    double maxSeconds = 5.0; // wall-clock time one replay may take
};

struct ReplayResult {
    enum class Outcome { Done, TooLong, OverTime };
    Outcome outcome = Outcome::Done;
    int32_t distance = 0; // whole meters the skier ran by the record's end
    int64_t steps = 0;    // steps run
    double seconds = 0;   // wall-clock time taken
};

// The record must be of this simulation's version (the caller checks, to answer in its own words).
ReplayResult ReplayRun(const RunRecord& record, const ReplayLimits& limits = {});

} // namespace sl
