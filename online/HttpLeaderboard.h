#pragma once
// The client of the project's leaderboard server (`--leaderboard URL`, http or https). Requests run
// one after another on a worker thread, each bounded in time and size whatever the server does; their
// answers are posted to the main loop. A score stays kept in the leaderboard file with its run id
// until the server has answered it for good (taken, or refused by the protocol); after any other
// answer it is sent again later, waiting longer after each failed try, and at the next start; the run
// id makes it count once. While another program holds the file, a score waits in memory and the
// worker writes it once it can. The device secret and the session token never leave this class except
// in the requests themselves.
#include "online/LeaderboardService.h"
#include "online/ScoreOutbox.h"

#ifndef __EMSCRIPTEN__
#include "online/BoundedHttpClient.h"
#endif

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace sl {

struct LeaderboardReply;

class Engine;

class HttpLeaderboard : public LeaderboardService {
  public:
    // How long the worker waits for another program to let go of the leaderboard file, per write.
    static constexpr int kFileWaitMs = 2000;

    // `url` is scheme://host[:port][/base]; check it with ValidUrl first.
    static bool ValidUrl(const std::string& url, std::string* why = nullptr);
    // Whether a valid address names this machine (localhost, 127.0.0.0/8, [::1]): a test's own server.
    static bool OnThisMachine(const std::string& url);

#ifndef __EMSCRIPTEN__
    struct Limits {
        BoundedHttpClient::Limits http;
        double firstRetrySeconds = ScoreOutbox::Backoff::kFirstRetrySeconds;
        int fileWaitMs = kFileWaitMs;
    };

    HttpLeaderboard(const std::string& url, const std::string& dataDir);
    HttpLeaderboard(const std::string& url, const std::string& dataDir, const Limits& limits);
    ~HttpLeaderboard() override;
    HttpLeaderboard(const HttpLeaderboard&) = delete;
    HttpLeaderboard& operator=(const HttpLeaderboard&) = delete;

    void StartGuestSession(std::function<void(const SessionAnswer&)> done) override;
    void SetPlayerName(const std::string& name, std::function<void(const NameAnswer&)> done) override;
    void SubmitScore(const std::string& memberId, int64_t score, const std::string& board,
                     const std::string& runId, std::function<void(const SubmitAnswer&)> done,
                     const std::string& record = {}) override;
    void GetScores(const std::string& board, int count,
                   std::function<void(const ScoreListAnswer&)> done) override;
    void GetOwnRank(const std::string& board, std::function<void(const RankAnswer&)> done) override;

    // Scores not yet answered for good by the server, kept in the file or in memory (main loop).
    int pendingScores() const {
        return pending_.load();
    }

    using Kept = KeptScore;

  private:
    // --- the worker's side ---
    void Work();
    void Enqueue(std::function<void()> job);
    LeaderboardReply Exchange(const char* method, const std::string& path, const std::string& body,
                              bool bearer);
    LeaderboardReply Call(const char* method, const std::string& path, const std::string& body, bool bearer);
    bool OpenSession(std::string& error, int64_t* playerId, bool* offline);
    // Sends one score; true when the server answered it for good (taken, or refused by the protocol).
    bool Send(const Kept& k, SubmitAnswer& a);
    void SendKept();
    // Writes the scores the main loop could not; false when the file held one back.
    bool TakeHandedOver();
    bool KeptWorkDue() const;
    // Tells the main loop a run's score is in the file (posted, from either thread).
    void SayKept(const std::string& runId);
    template <typename A> void Deliver(std::function<void(const A&)> done, A a);
    void Answered(const Kept& k, bool resent, const SubmitAnswer& a);

    Engine* engine_;
    std::string base_; // the path in front of every request
    Limits limits_;
    std::unique_ptr<BoundedHttpClient> http_;
    std::string secret_, token_;
    std::vector<Kept> kept_; // scores to send again, worker only
    double retryAt_ = 0;     // steady-clock seconds
    ScoreOutbox::Backoff backoff_;
    sqlite3* workerDb_ = nullptr; // the worker's own connection to the file (or the main one's, in memory)
    ScoreOutbox outbox_{nullptr}; // the worker's

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<Kept> handedOver_; // made on the main loop while the file could not take them
    bool stop_ = false;
    std::atomic<int> pending_{0};
    std::thread worker_;

    // --- the main loop's side ---
    sqlite3* db_ = nullptr; // never waits for the file: a score it cannot write goes to the worker
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
#endif
};

// The HTTP client for `url`, or null (logged) when the address is not http(s)://host[:port][/path].
std::unique_ptr<LeaderboardService> MakeHttpLeaderboard(const std::string& url, const std::string& dataDir);

} // namespace sl
