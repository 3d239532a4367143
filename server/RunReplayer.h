#pragma once
// Checks submitted runs by replaying their records on the game's own simulation, on worker threads of
// its own. Bounded: a queue of so many runs (a full queue answers busy at once), a time and a step limit
// per replay, and a wait per request. Counts what it did for /metrics, with the cost of replaying per
// second of play. Threads start with the first replay.
#include "game/RunRecord.h"
#include "game/RunSimulation.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sl::server {

class RunReplayer {
  public:
    struct Config {
        int threads = 1;
        size_t queueMax = 8;               // runs waiting for a thread, beyond those replaying
        double maxSecondsPerRun = 2.0;     // wall-clock time one replay may take
        int64_t maxSteps = 60LL * 60 * 45; // 45 minutes of play: a longer session is not replayed
        double waitSeconds = 5.0;          // how long a request waits for its replay's answer
    };
    enum class Verdict { Replayed, Busy, TooLong, OverTime, Stopped };
    struct Answer {
        Verdict verdict = Verdict::Stopped;
        int32_t distance = 0;
        int64_t steps = 0;
        double seconds = 0;
    };
    // A submitted record checked against the score it claims: status 0 when its replay reaches exactly
    // that distance, else the answer's status (400 unreadable, 409 another simulation version, 422 a
    // different distance or a run too long to check, 503 no replay thread free in time) and its words.
    struct Check {
        int status = 0;
        std::string error;
        int32_t distance = 0;
    };
    Check CheckRun(const std::string& recordText, int64_t claimed);

    // Why a submitted record was refused, one counter each.
    enum class Refusal { Malformed, Version, Mismatch, Busy, TooLong, OverTime, Count };

    explicit RunReplayer(Config config);
    ~RunReplayer();
    RunReplayer(const RunReplayer&) = delete;
    RunReplayer& operator=(const RunReplayer&) = delete;

    // Replays on a worker and waits for the answer; Busy at once when the queue is full.
    Answer Replay(RunRecord record);
    void CountRefusal(Refusal why);
    void CountMatched();
    const Config& config() const { return config_; }
    // The counters in the text exposition format.
    std::string RenderMetrics() const;

  private:
    struct Job;
    void Work();

    Config config_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::vector<std::thread> threads_;
    bool stop_ = false;

    std::atomic<uint64_t> replays_{0}, matched_{0}, steps_{0}, nanos_{0};
    std::atomic<uint64_t> refused_[size_t(Refusal::Count)]{};
};

} // namespace sl::server
