#pragma once
// The scores the leaderboard server has not taken yet, kept in the leaderboard file (table `outbox`)
// until it answers for good, so a score made offline or before a crash is sent later and counts once
// (each carries its run's id). While another program holds the file, a score waits in memory and is
// written as soon as the file can take it. Shared by the desktop and browser clients; it does not own
// the file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace sl {

struct KeptScore {
    std::string runId, board;
    int64_t score = 0;
    std::string record; // the run's record (base64) for the server to replay; empty when it has none
};

// The body of a score's submission: board, score, run id, and its record when it has one.
std::string SubmitBody(const KeptScore& k);

class ScoreOutbox {
  public:
    // The wait before kept scores are sent again: from the first delay, doubled after every attempt the
    // server did not answer for good, up to kMaxRetrySeconds; back to the first once it answers.
    class Backoff {
      public:
        static constexpr double kFirstRetrySeconds = 5.0;
        static constexpr double kMaxRetrySeconds = 300.0;
        explicit Backoff(double firstSeconds = kFirstRetrySeconds)
            : first_(firstSeconds), next_(firstSeconds) {}
        // The wait after a failed attempt; the next one waits longer.
        double Failed() {
            const double wait = next_;
            next_ = std::min(next_ * 2, std::max(first_, kMaxRetrySeconds));
            return wait;
        }
        void Answered() { next_ = first_; }

      private:
        double first_, next_;
    };

    // Makes the table when the file has none; a null file keeps scores in memory only.
    explicit ScoreOutbox(sqlite3* db);

    // The scores in the file, oldest first.
    std::vector<KeptScore> Load() const;
    // Reads the kept scores of a file without changing it (a damaged one too); false when they cannot
    // be read. A file without the table keeps none.
    static bool Read(sqlite3* db, std::vector<KeptScore>& kept);
    // Writes one score to the file (a run kept before stays as it was); false when the file cannot
    // take it now. Says nothing.
    static bool Write(sqlite3* db, const KeptScore& k);

    // Keeps a score until Drop: in the file, or in memory while the file cannot be written (said once
    // in the log), until Flush writes it. False when it is in memory only.
    bool Keep(const KeptScore& k);
    // Writes the scores waiting in memory; true when none is left.
    bool Flush();
    void Drop(const std::string& runId);
    // Scores kept, in the file and in memory.
    int Count() const;
    int unwritten() const { return int(unwritten_.size()); }

  private:
    sqlite3* db_;
    std::vector<KeptScore> unwritten_; // not in the file yet, oldest first
};

} // namespace sl
