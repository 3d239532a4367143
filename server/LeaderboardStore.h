#pragma once
// What the server keeps: players, their sessions, the runs they sent and each one's best per board.
// Two stores implement it (SQLite for one machine, PostgreSQL for many instances); the server keeps
// nothing between requests that another instance would need. Times are Unix milliseconds.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sl::server {

// The database could not answer; the request fails with 503 and may be sent again.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Session {
    int64_t playerId = 0;
    // When the player's earliest session that is still valid began: the start of the longest run
    // the player can have been skiing.
    int64_t earliestStartMs = 0;
};

// How many sessions a player may hold at once, unless set otherwise; starting one more ends the oldest.
inline constexpr int sessionsPerPlayer = 20;

// What an operator may tune of a store.
struct StoreSettings {
    int sessionsPerPlayer = server::sessionsPerPlayer;
    // PostgreSQL: a statement running longer is cancelled by the database, so a stuck query frees
    // its connection soon after the server has answered its client 503.
    std::chrono::milliseconds statementTimeout{1500};
    // PostgreSQL: how long a store call waits for a pooled connection before it fails (503).
    std::chrono::milliseconds connectionWait{1000};
};

struct StartedSession {
    int64_t playerId = 0;
    // The device secret was new: a player was made for it.
    bool created = false;
};

struct ScoreSubmission {
    std::string board;
    int64_t playerId = 0;
    std::string runId;
    int64_t score = 0;
    int64_t nowMs = 0;
};

struct ScoreOutcome {
    // The run was already counted; nothing changed.
    bool duplicate = false;
    // The run raised the player's best on the board.
    bool newBest = false;
    int64_t best = 0;
    int64_t rank = 0;
};

struct BoardEntry {
    int64_t rank = 0;
    int64_t playerId = 0;
    std::string name;
    int64_t score = 0;
};

struct PlayerStanding {
    int64_t rank = 0;
    int64_t score = 0;
};

class LeaderboardStore {
  public:
    virtual ~LeaderboardStore() = default;

    // Opens `--db`: a postgresql:// or postgres:// address, or else the path of a SQLite file.
    // Throws StoreError when the database cannot be opened or its tables made.
    static std::unique_ptr<LeaderboardStore> Open(const std::string& db, const StoreSettings& settings = {});

    // Finds the player of a device secret's hash, or creates one when `mayCreate`, and records a
    // session under the token's hash; past sessionsPerPlayer, the player's oldest sessions end.
    // Nothing when the secret is unknown and no player may be made.
    virtual std::optional<StartedSession> StartSession(const std::string& secretHash,
                                                       const std::string& tokenHash, int64_t nowMs,
                                                       int64_t expiresAtMs, bool mayCreate) = 0;
    // The session of a token's hash, if it exists and has not expired.
    virtual std::optional<Session> FindSession(const std::string& tokenHash, int64_t nowMs) = 0;
    virtual void SetName(int64_t playerId, const std::string& name) = 0;
    // Records a run once (by board, player and run id) and keeps the player's best, durably.
    virtual ScoreOutcome SubmitScore(const ScoreSubmission& submission) = 0;
    // The best scores of a board, highest first; equal scores in the order they were reached.
    virtual std::vector<BoardEntry> Top(const std::string& board, int count) = 0;
    // The rank is one more than the players ahead: those with a higher best, and those who reached an
    // equal best first. It costs a sum over the board's distinct scores, not a count of its players.
    virtual std::optional<PlayerStanding> StandingOf(const std::string& board, int64_t playerId) = 0;
    // A cheap query, for the readiness check; throws StoreError when the store does not answer.
    virtual void Ping();
    // Drops sessions that expired before `nowMs`.
    virtual void PurgeExpiredSessions(int64_t nowMs) = 0;
    // Called once no request is in flight; the store is not used afterwards.
    virtual void Close() = 0;
};

} // namespace sl::server
