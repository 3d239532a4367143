#include "engine/core/StepClock.h"

#include <algorithm>

namespace sl {

int StepClock::Advance(double seconds) {
    if (seconds > 0) owed_ += seconds; // a clock that went back adds nothing
    int steps = 0;
    while (owed_ >= kStepSeconds - kEarlySeconds && steps < kMaxStepsPerFrame) {
        owed_ -= kStepSeconds;
        ++steps;
    }
    // What the frame could not step is let go: the game runs slower for a moment rather than jumping.
    if (steps == kMaxStepsPerFrame) owed_ = std::min(owed_, 0.0);
    return steps;
}

double StepClock::UntilNextStep() const {
    return std::max(0.0, kStepSeconds - owed_);
}

} // namespace sl
