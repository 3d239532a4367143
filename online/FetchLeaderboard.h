#pragma once
// The client of the project's leaderboard server in the browser: the same requests as the desktop's
// HTTP client, sent with the browser's fetch one after another, each answer posted to the main loop.
// A score the server has not answered for good stays queued in the leaderboard file with its run id and
// is sent again later, waiting longer after each failed try, and at the next start; the run id makes it
// count once.
#ifdef __EMSCRIPTEN__
#include "online/LeaderboardService.h"
#include "online/ScoreOutbox.h"

#include <deque>
#include <memory>

struct emscripten_fetch_t;

namespace sl {

struct LeaderboardReply;

class Engine;

class FetchLeaderboard : public LeaderboardService {
  public:
    static constexpr unsigned long kTimeoutMs = 5000; // a request without an answer by then is offline

    // `url` is http(s)://host[:port][/base].
    FetchLeaderboard(const std::string& url, const std::string& dataDir);
    ~FetchLeaderboard() override;
    FetchLeaderboard(const FetchLeaderboard&) = delete;
    FetchLeaderboard& operator=(const FetchLeaderboard&) = delete;

    void StartGuestSession(std::function<void(const SessionAnswer&)> done) override;
    void SetPlayerName(const std::string& name, std::function<void(const NameAnswer&)> done) override;
    void SubmitScore(const std::string& memberId, int64_t score, const std::string& board,
                     const std::string& runId, std::function<void(const SubmitAnswer&)> done,
                     const std::string& record = {}) override;
    void GetScores(const std::string& board, int count,
                   std::function<void(const ScoreListAnswer&)> done) override;
    void GetOwnRank(const std::string& board, std::function<void(const RankAnswer&)> done) override;

    using Kept = KeptScore;

  private:
    struct Request {
        std::string method, path, body;
        bool bearer = false;
        bool sessionTried = false; // a session was opened for it already (a 401 opens one more)
        bool retried = false;
        std::function<void(const LeaderboardReply&)> done;
        std::string authorization; // kept while the fetch runs
    };
    void Enqueue(Request r);
    void Pump();
    static void OnFetched(emscripten_fetch_t* fetch);
    void Finish(int status, std::string body, std::string error);
    void OpenSessionFor(); // puts a session request in front of the bearer request at the front
    void SendKept();
    void ScheduleRetry();
    void Forget(const Kept& k, bool resent, const SubmitAnswer& a);

    Engine* engine_;
    std::string base_; // origin and path in front of every request
    std::string secret_, token_;
    std::deque<Request> queue_;
    emscripten_fetch_t* inFlight_ = nullptr;
    std::deque<Kept> kept_;
    bool sendingKept_ = false;
    bool retryScheduled_ = false;
    ScoreOutbox::Backoff backoff_;
    sqlite3* db_ = nullptr;
    ScoreOutbox outbox_{nullptr};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace sl
#endif
