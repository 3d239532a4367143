#pragma once
// The store of record when several server instances share one database: PostgreSQL through libpq,
// with a small pool of connections, each with its statements prepared. Sessions commit without
// waiting for the disk (synchronous_commit off: a lost one is made again); names, runs and scores
// wait for a durable commit.
#include "server/LeaderboardStore.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace sl::server {

class PostgresStore : public LeaderboardStore {
  public:
    // Throws StoreError when the database cannot be reached or its tables made.
    explicit PostgresStore(const std::string& url, const StoreSettings& settings = {});
    ~PostgresStore() override;

    std::optional<StartedSession> StartSession(const std::string& secretHash, const std::string& tokenHash,
                                               int64_t nowMs, int64_t expiresAtMs, bool mayCreate) override;
    std::optional<Session> FindSession(const std::string& tokenHash, int64_t nowMs) override;
    void SetName(int64_t playerId, const std::string& name) override;
    ScoreOutcome SubmitScore(const ScoreSubmission& submission) override;
    std::vector<BoardEntry> Top(const std::string& board, int count) override;
    std::optional<PlayerStanding> StandingOf(const std::string& board, int64_t playerId) override;
    void PurgeExpiredSessions(int64_t nowMs) override;
    void Close() override;

    struct Connection;
    class Lease;

  private:
    Connection* Acquire();
    void Release(Connection* c);

    std::string url_;
    StoreSettings settings_;
    // Applied to every pooled connection.
    std::string connectionSettingsSql_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Connection*> idle_;
    int open_ = 0;
    bool closed_ = false;
};

} // namespace sl::server
