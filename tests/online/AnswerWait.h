#pragma once
// Waiting in tests for a leaderboard answer that a worker thread posts to the main loop: frames are
// stepped with real time between them, up to a bound that is never an expectation.
#include "support/TestEngine.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace sl::test {

inline constexpr double kAnswerWaitSeconds = 20; // wall time; a bound, never an expectation

// Steps the engine until `done` holds, giving the worker real time between frames.
inline bool Pump(TestEngine& e, const std::function<bool()>& done, double seconds = kAnswerWaitSeconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        e.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

template <typename A> struct Awaited {
    std::optional<A> answer;
    std::function<void(const A&)> Callback() {
        return [this](const A& a) { answer = a; };
    }
    const A& Get(TestEngine& e) {
        EXPECT_TRUE(Pump(e, [&] { return answer.has_value(); })) << "no answer";
        if (!answer) answer.emplace();
        return *answer;
    }
};

} // namespace sl::test
