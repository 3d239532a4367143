// The step clock: real frame times in, whole 1/60 s steps out, at any display rate, through jitter and
// stalls.
#include "engine/core/StepClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace sl {
namespace {

// Ten seconds of display frames at `hz`, each frame's time off by up to `jitterMs` (a fixed pattern),
// as an animation frame's timestamps or a paced loop give them.
struct Played {
    int64_t steps = 0;
    int maxPerFrame = 0;
    int emptyFrames = 0;
};
Played PlayDisplay(double hz, double jitterMs, double seconds = 10.0) {
    StepClock clock;
    Played p;
    const int frames = int(std::lround(seconds * hz));
    double last = 0;
    for (int i = 1; i <= frames; ++i) {
        double jitter = jitterMs / 1000.0 * ((i * 7919) % 11 - 5) / 5.0; // -1..1 of the jitter
        double t = double(i) / hz + (i == frames ? 0 : jitter);
        int n = clock.Advance(t - last);
        last = t;
        p.steps += n;
        p.maxPerFrame = std::max(p.maxPerFrame, n);
        if (n == 0) ++p.emptyFrames;
    }
    return p;
}

TEST(StepClock, RunsSixtyStepsASecondAtEveryDisplayRate) {
    struct Case {
        double hz, jitterMs;
        int maxPerFrame; // the most steps one frame may need at that rate
    };
    const Case cases[] = {{60, 0, 1},  {60, 1.5, 2}, {75, 0, 1},  {75, 1, 1},  {90, 0, 1},
                          {120, 0, 1}, {120, 1, 1},  {144, 0, 1}, {144, 1, 1}, {240, 0.5, 1},
                          {50, 0, 2},  {30, 0, 2},   {30, 2, 3}};
    for (const Case& c : cases) {
        Played p = PlayDisplay(c.hz, c.jitterMs);
        // Ten seconds are 600 steps, give or take the one a frame's early tolerance may run ahead.
        EXPECT_NEAR(double(p.steps), 600.0, 1.0) << c.hz << " Hz, jitter " << c.jitterMs << " ms";
        EXPECT_LE(p.maxPerFrame, c.maxPerFrame) << c.hz << " Hz, jitter " << c.jitterMs << " ms";
        if (c.hz > 61) {
            EXPECT_GT(p.emptyFrames, 0) << c.hz << " Hz: a fast display waits on some frames";
        }
    }
}

TEST(StepClock, A60HzDisplayWithJitterStepsOncePerFrame) {
    // A display at 60 Hz whose timestamps wobble by a millisecond must not alternate between none and two.
    Played p = PlayDisplay(60, 1.0);
    EXPECT_EQ(p.emptyFrames, 0);
    EXPECT_EQ(p.maxPerFrame, 1);
}

TEST(StepClock, ASlowFrameCatchesUpAndAStallSlowsTheGame) {
    StepClock clock;
    EXPECT_EQ(clock.Advance(3.0 / 60.0), 3) << "a frame three steps long runs three";
    EXPECT_EQ(clock.Advance(10.0), StepClock::kMaxStepsPerFrame) << "a stall runs a few, not 600";
    EXPECT_EQ(clock.Advance(1.0 / 60.0), 1) << "and what it owed is let go";
    EXPECT_EQ(clock.Advance(-5.0), 0) << "a clock going back steps nothing";
    EXPECT_EQ(clock.Advance(1.0 / 60.0), 1);
}

TEST(StepClock, SaysWhenTheNextStepIsDue) {
    StepClock clock;
    EXPECT_NEAR(clock.UntilNextStep(), StepClock::kStepSeconds, 1e-12);
    EXPECT_EQ(clock.Advance(0.010), 0);
    EXPECT_NEAR(clock.UntilNextStep(), StepClock::kStepSeconds - 0.010, 1e-12);
    EXPECT_EQ(clock.Advance(clock.UntilNextStep()), 1) << "a loop that waits that long gets its step";
}

} // namespace
} // namespace sl
