/*
 * Checks a claimed score by replaying its run record and comparing distances. CheckRun decodes and
 * parses the text, compares simulation versions and hands the record to Replay, which queues a Job
 * and blocks until a Work thread answers or the wait runs out; the verdict then becomes a status
 * and a counter. mutex_ guards the queue, the thread list and stop_, while each Job has its own
 * mutex for its answer. The counters are atomics, so RenderMetrics reads them without a lock.
 */
#include "server/RunReplayer.h"

#include "engine/core/Log.h"

#include <chrono>
#include <cstdio>

namespace sl::server {

namespace {
// Indexed by Refusal in RenderMetrics, so the order must follow the enum; the assert below catches
// only a differing count.
constexpr const char* kRefusalNames[] = {"malformed", "version", "mismatch", "busy", "too_long", "over_time"};
static_assert(sizeof(kRefusalNames) / sizeof(kRefusalNames[0]) == size_t(RunReplayer::Refusal::Count));
} // namespace

// Held by shared_ptr on both sides, so a request that stops waiting leaves the worker a live job.
// The mutex covers answer and done; record is filled before queueing and then read by one worker
// only.
struct RunReplayer::Job {
    RunRecord record;
    Answer answer;
    bool done = false;
    std::mutex mutex;
    std::condition_variable finished;
};

RunReplayer::RunReplayer(Config config) : config_(config) {
    if (config_.threads < 1) config_.threads = 1;
    // The game's own log lines would say nothing to an operator.
    Log::SetQuiet(true);
}

RunReplayer::~RunReplayer() {
    {
        // Setting stop_ under the lock keeps a worker from missing the wake-up between testing its
        // condition and falling asleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // A worker notices stop_ only between jobs, so a join can last as long as the replay in hand.
    for (std::thread& t : threads_)
        t.join();
    // Runs still queued are answered as stopped.
    for (auto& job : queue_) {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->done = true;
        job->finished.notify_all();
    }
}

RunReplayer::Answer RunReplayer::Replay(RunRecord record) {
    // Steps count from 0, hence the + 1: with the default limit of 162000, an endStep of 161999
    // passes and 162000 is refused before it takes a queue place.
    if (record.endStep + 1 > config_.maxSteps) return Answer{Verdict::TooLong};
    auto job = std::make_shared<Job>();
    job->record = std::move(record);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return Answer{Verdict::Stopped};
        if (queue_.size() >= config_.queueMax) return Answer{Verdict::Busy};
        // Tested under mutex_, so two first requests cannot both start a set of threads.
        if (threads_.empty())
            for (int i = 0; i < config_.threads; ++i)
                threads_.emplace_back([this] { Work(); });
        queue_.push_back(job);
    }
    wake_.notify_one();
    std::unique_lock<std::mutex> lock(job->mutex);
    // The time spent queued counts towards waitSeconds. Testing done covers a worker that answered
    // before this wait began, as well as spurious wake-ups.
    if (!job->finished.wait_for(lock, std::chrono::duration<double>(config_.waitSeconds),
                                [&] { return job->done; }))
        return Answer{Verdict::OverTime}; // the worker finishes it and lets it go
    return job->answer;
}

void RunReplayer::Work() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            // Tested before the queue is touched, so on shutdown the remaining jobs stay there for
            // the destructor to answer.
            if (stop_) return;
            job = queue_.front();
            queue_.pop_front();
        }
        // The replay runs with no lock held, so requests can queue and other workers can replay
        // meanwhile.
        ReplayLimits limits;
        limits.maxSteps = config_.maxSteps;
        limits.maxSeconds = config_.maxSecondsPerRun;
        ReplayResult r = ReplayRun(job->record, limits);
        Answer a;
        // An outcome other than Done or TooLong counts as OverTime.
        a.verdict = r.outcome == ReplayResult::Outcome::Done      ? Verdict::Replayed
                    : r.outcome == ReplayResult::Outcome::TooLong ? Verdict::TooLong
                                                                  : Verdict::OverTime;
        a.distance = r.distance;
        a.steps = r.steps;
        a.seconds = r.seconds;
        // Counted even when the request has given up waiting, so this total can exceed the runs
        // matched or refused as a mismatch.
        replays_.fetch_add(1, std::memory_order_relaxed);
        steps_.fetch_add(uint64_t(r.steps), std::memory_order_relaxed);
        // Kept as whole nanoseconds to fit an integer counter: 0.25 s adds 250000000, and
        // RenderMetrics divides by 1e9 again.
        nanos_.fetch_add(uint64_t(r.seconds * 1e9), std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(job->mutex);
        job->answer = a;
        job->done = true;
        job->finished.notify_all();
    }
}

RunReplayer::Check RunReplayer::CheckRun(const std::string& recordText, int64_t claimed) {
    Check c;
    std::string bytes, why;
    RunRecord record;
    if (!FromBase64(recordText, bytes, RunRecord::kMaxBytes)) {
        CountRefusal(Refusal::Malformed);
        return Check{400, "record must be a run record in base64"};
    }
    if (!RunRecord::Parse(bytes, record, why)) {
        CountRefusal(Refusal::Malformed);
        return Check{400, "record is not a run record the game writes: " + why};
    }
    // Another version may reach a different distance from the same record, so a replay here would
    // prove nothing; refusing now also spares the worker.
    if (record.simulationVersion != kSimulationVersion) {
        CountRefusal(Refusal::Version);
        return Check{409, "the run was played by simulation version " +
                              std::to_string(record.simulationVersion) + "; this server replays version " +
                              std::to_string(kSimulationVersion)};
    }
    Answer a = Replay(std::move(record));
    switch (a.verdict) {
    case Verdict::Replayed:
        break;
    // A replayer shutting down is reported and counted as busy, since Refusal has no entry of its
    // own for it.
    case Verdict::Busy:
    case Verdict::Stopped:
        CountRefusal(Refusal::Busy);
        return Check{503, "the leaderboard is busy checking runs; try again later"};
    case Verdict::TooLong:
        CountRefusal(Refusal::TooLong);
        return Check{422, "the run is longer than the server replays"};
    case Verdict::OverTime:
        CountRefusal(Refusal::OverTime);
        return Check{503, "the run could not be checked in time; try again later"};
    }
    // The match must be exact: a claim of 1201 against a replay reaching 1200 gets 422, with 1200
    // passed back in distance.
    if (a.distance != claimed) {
        CountRefusal(Refusal::Mismatch);
        return Check{
            422, "the score does not match its run: the replay reaches " + std::to_string(a.distance) + " m",
            a.distance};
    }
    CountMatched();
    // The status keeps its default of 0, which marks the run as accepted.
    c.distance = a.distance;
    return c;
}

void RunReplayer::CountRefusal(Refusal why) {
    refused_[size_t(why)].fetch_add(1, std::memory_order_relaxed);
}

void RunReplayer::CountMatched() {
    matched_.fetch_add(1, std::memory_order_relaxed);
}

// Each counter is loaded separately while workers go on adding, so the figures in one rendering
// may differ by a run in progress.
std::string RunReplayer::RenderMetrics() const {
    std::string out;
    char line[160];
    out += "# HELP snowline_replays_total Submitted runs replayed to check their score.\n"
           "# TYPE snowline_replays_total counter\n";
    std::snprintf(line, sizeof line, "snowline_replays_total %llu\n", (unsigned long long)replays_.load());
    out += line;
    out += "# HELP snowline_replay_matched_total Replayed runs whose score matched the replay.\n"
           "# TYPE snowline_replay_matched_total counter\n";
    std::snprintf(line, sizeof line, "snowline_replay_matched_total %llu\n",
                  (unsigned long long)matched_.load());
    out += line;
    out += "# HELP snowline_replay_refused_total Run records refused, by reason.\n"
           "# TYPE snowline_replay_refused_total counter\n";
    for (size_t i = 0; i < size_t(Refusal::Count); ++i) {
        std::snprintf(line, sizeof line, "snowline_replay_refused_total{reason=\"%s\"} %llu\n",
                      kRefusalNames[i], (unsigned long long)refused_[i].load());
        out += line;
    }
    // Seconds of replay per second of play: what a core spends checking runs.
    out += "# HELP snowline_replay_steps_total Simulation steps replayed (60 a second of play).\n"
           "# TYPE snowline_replay_steps_total counter\n";
    std::snprintf(line, sizeof line, "snowline_replay_steps_total %llu\n", (unsigned long long)steps_.load());
    out += line;
    out += "# HELP snowline_replay_seconds_total Wall-clock seconds spent replaying.\n"
           "# TYPE snowline_replay_seconds_total counter\n";
    std::snprintf(line, sizeof line, "snowline_replay_seconds_total %.6f\n", double(nanos_.load()) / 1e9);
    out += line;
    return out;
}

} // namespace sl::server
