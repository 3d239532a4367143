// Frames of a run in play ask nothing of the heap once the run is under way: pools, reserved lists
// and pooled routine frames cover the course, the pickups and every hazard. Counted by this program's
// replacement operator new; run with SNOWLINE_ALLOC_TRACE=1 to print where an allocation came from.
#include "alloc/AllocationCounter.h"
#include "game/GameManager.h"
#include "support/BotRun.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

constexpr int kSteadyFrames = 7200; // two minutes of play from each starting wave

struct Stretch {
    uint64_t allocations = 0;
    int playFrames = 0;
    int lastWave = 0;
    bool yetiWave = false, avalancheWave = false; // the hazards the stretch played through
};

Stretch PlayStretch(int wave, uint64_t seed) {
    BotRun run(seed);
    run.Prepare(wave);
    Stretch s;
    for (int f = 0; f < kSteadyFrames; ++f) {
        run.Tend();
        // The game-over screen of a crashed run asks for adverts; only frames in play count.
        const bool inPlay = run.gm().state == GameState::levelPlay;
        const uint64_t before = AllocationCounter::Count();
        AllocationCounter::Watch(inPlay);
        run.runner->Step();
        AllocationCounter::Watch(false);
        if (inPlay && run.gm().state == GameState::levelPlay) {
            s.allocations += AllocationCounter::Count() - before;
            ++s.playFrames;
        }
        const GameManager& gm = run.gm();
        if (gm.getEnemyWave()) (gm.getAvalancheWave() ? s.avalancheWave : s.yetiWave) = true;
    }
    s.lastWave = run.gm().getWaveCounter();
    return s;
}

TEST(FrameAllocation, SteadyPlayAllocatesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "routine frames come from the heap under AddressSanitizer";
#endif
    bool yeti = false, avalanche = false;
    for (int wave : {10, 30}) {
        const Stretch s = PlayStretch(wave, 2);
        yeti |= s.yetiWave;
        avalanche |= s.avalancheWave;
        SCOPED_TRACE("from wave " + std::to_string(wave) + " to " + std::to_string(s.lastWave) + ", " +
                     std::to_string(s.playFrames) + " frames in play");
        EXPECT_GT(s.playFrames, kSteadyFrames / 2);
        EXPECT_EQ(s.allocations, 0u);
    }
    EXPECT_TRUE(yeti && avalanche) << "the stretches must meet every hazard";
}

} // namespace
} // namespace sl::test
