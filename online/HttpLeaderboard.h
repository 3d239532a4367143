#pragma once
// The client of the project's leaderboard server (`--leaderboard URL`, http or https). Requests run
// one after another on a worker thread with short time-outs; their answers are posted to the main
// loop. A score that cannot be sent (no answer, a busy or failing server) stays queued in the
// leaderboard file with its run id, and is sent again every few seconds and at the next start until
// the server takes it; the run id makes it count once. The device secret and the session token never
// leave this class except in the requests themselves.
#include "online/LeaderboardService.h"
#include "online/ScoreOutbox.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace httplib {
class Client;
}

namespace sl {

struct LeaderboardReply;

class Engine;

class HttpLeaderboard : public LeaderboardService {
  public:
    static constexpr int kConnectTimeoutSeconds = 2;
    static constexpr int kReadTimeoutSeconds = 3;
    static constexpr double kRetrySeconds = 5.0; // between attempts to send kept scores

    // `url` is scheme://host[:port][/base]; check it with ValidUrl first.
    HttpLeaderboard(const std::string& url, const std::string& dataDir);
    ~HttpLeaderboard() override;
    HttpLeaderboard(const HttpLeaderboard&) = delete;
    HttpLeaderboard& operator=(const HttpLeaderboard&) = delete;
    static bool ValidUrl(const std::string& url);

    void StartGuestSession(std::function<void(const SessionAnswer&)> done) override;
    void SetPlayerName(const std::string& name, std::function<void(const NameAnswer&)> done) override;
    void SubmitScore(const std::string& memberId, int64_t score, const std::string& board,
                     const std::string& runId, std::function<void(const SubmitAnswer&)> done) override;
    void GetScores(const std::string& board, int count,
                   std::function<void(const ScoreListAnswer&)> done) override;
    void GetOwnRank(const std::string& board, std::function<void(const RankAnswer&)> done) override;

    // Scores kept in the file and not yet taken by the server (main loop).
    int pendingScores() const;

    using Kept = KeptScore;

  private:
    // --- the worker's side ---
    void Work();
    void Enqueue(std::function<void()> job);
    LeaderboardReply Call(const char* method, const std::string& path, const std::string& body, bool bearer);
    bool OpenSession(std::string& error, int64_t* playerId, bool* offline);
    // Sends one score; true when the server answered it (taken, a duplicate, or refused for good).
    bool Send(const Kept& k, SubmitAnswer& a);
    void SendKept();
    template <typename A> void Deliver(std::function<void(const A&)> done, A a);
    void Forget(const std::string& runId, bool resent, const SubmitAnswer& a, int64_t score,
                std::string board);

    Engine* engine_;
    std::string base_; // the path in front of every request
    std::unique_ptr<httplib::Client> client_;
    std::string secret_, token_;
    std::vector<Kept> kept_; // scores to send again, worker only
    double retryAt_ = 0;     // steady-clock seconds

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread worker_;

    // --- the main loop's side ---
    sqlite3* db_ = nullptr;
    ScoreOutbox outbox_{nullptr};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The HTTP client for `url`, or null (logged) when the address is not http(s)://host[:port][/path].
std::unique_ptr<LeaderboardService> MakeHttpLeaderboard(const std::string& url, const std::string& dataDir);

} // namespace sl
