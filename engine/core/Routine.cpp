#include "engine/core/Routine.h"

namespace sl {

thread_local int64_t RoutineClock::frame = 0;
thread_local double RoutineClock::time = 0;

namespace {
constexpr double kTimeEpsilon = 1e-7; // seconds; absorbs rounding in summed frame times
}

bool Routine::StepHandle(Handle h, int64_t frame, double time) {
    if (h.done()) return true;
    promise_type& p = h.promise();
    if (p.child) {
        // A routine that awaits another is resumed in the same step its child finishes in.
        if (!StepHandle(p.child, frame, time)) return false;
        h.resume();
        return h.done();
    }
    if (frame < p.resumeFrame || time + kTimeEpsilon < p.wakeTime) return false;
    h.resume();
    return h.done();
}

std::exception_ptr Routine::TakeFailure() {
    if (!h_) return {};
    promise_type& p = h_.promise();
    if (p.childError) return std::exchange(p.childError, {});
    if (h_.done() && p.error) return std::exchange(p.error, {});
    return {};
}

bool Routine::Step(int64_t frame, double time) {
    if (!h_) return true;
    return StepHandle(h_, frame, time);
}

} // namespace sl
