#pragma once
// The scores the leaderboard server has not taken yet, kept in the leaderboard file (table `outbox`)
// until it answers, so a score made offline or before a crash is sent later and counts once (each
// carries its run's id). Shared by the desktop and browser clients; it does not own the file.
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace sl {

struct KeptScore {
    std::string runId, board;
    int64_t score = 0;
};

class ScoreOutbox {
  public:
    // Makes the table when the file has none; a null file keeps nothing.
    explicit ScoreOutbox(sqlite3* db);

    // Oldest first.
    std::vector<KeptScore> Load() const;
    // Reads the kept scores of a file without changing it (a damaged one too); false when they cannot
    // be read. A file without the table keeps none.
    static bool Read(sqlite3* db, std::vector<KeptScore>& kept);
    // Keeps a score until Drop; a run kept before stays as it was. Says in the log when it cannot.
    void Keep(const KeptScore& k);
    void Drop(const std::string& runId);
    int Count() const;

  private:
    sqlite3* db_;
};

} // namespace sl
