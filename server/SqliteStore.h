#pragma once
// The store on one SQLite file in WAL mode: one writer connection behind a lock, readers from a pool.
// Sessions and names commit with synchronous=NORMAL (a killed process keeps them; a lost one is
// simply made again after a power cut); runs and scores commit with synchronous=FULL, and scores
// sent at the same moment share one commit (group commit), so the disk's flush rate is no limit.
#include "server/LeaderboardStore.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace sl::server {

class SqliteStore : public LeaderboardStore {
  public:
    // Throws StoreError when the file cannot be opened or put in WAL mode.
    explicit SqliteStore(const std::string& path, const StoreSettings& settings = {});
    ~SqliteStore() override;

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

  private:
    class ReaderLease;
    struct PendingScore {
        const ScoreSubmission* submission;
        ScoreOutcome* outcome;
        bool done = false;
        std::exception_ptr error;
    };
    // Records a batch of scores in one durable transaction; all succeed or all fail.
    void CommitScores(const std::vector<PendingScore*>& batch);
    Connection* AcquireReader();
    void ReleaseReader(Connection* c);

    std::string path_;
    StoreSettings settings_;
    std::mutex writerMutex_;
    Connection* writer_ = nullptr;
    std::mutex readersMutex_;
    std::vector<Connection*> idleReaders_;
    std::vector<Connection*> allReaders_;
    std::mutex queueMutex_;
    std::condition_variable queueDone_;
    std::vector<PendingScore*> queue_;
    bool committing_ = false;
};

} // namespace sl::server
