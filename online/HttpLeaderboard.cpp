#include "online/HttpLeaderboard.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "online/LeaderboardReply.h"
#include "online/ScoreOutbox.h"

#include <string>

namespace sl {
namespace {
// Splits scheme://host[:port][/base] into the client's address and the base path.
bool SplitUrl(const std::string& url, std::string& origin, std::string& base) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    std::string s = url.substr(0, scheme);
    if (s != "http" && s != "https") return false;
    size_t slash = url.find('/', scheme + 3);
    origin = url.substr(0, slash);
    base = slash == std::string::npos ? "" : url.substr(slash);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return origin.size() > scheme + 3;
}
} // namespace
} // namespace sl

#ifndef __EMSCRIPTEN__
#include <chrono>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace sl {

namespace {

using Json = nlohmann::json;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Plain(httplib::Error e) {
    switch (e) {
    case httplib::Error::Connection:
        return "the server could not be reached";
    case httplib::Error::ConnectionTimeout:
        return "connecting timed out";
    case httplib::Error::Read:
        return "the server did not answer in time";
    case httplib::Error::Write:
        return "the request could not be sent";
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLServerVerification:
        return "the secure connection failed";
    case httplib::Error::Canceled:
        return "the request was cancelled";
    default:
        return "the request failed (" + httplib::to_string(e) + ")";
    }
}

} // namespace

HttpLeaderboard::HttpLeaderboard(const std::string& url, const std::string& dataDir)
    : engine_(Engine::Current()) {
    std::string origin;
    SplitUrl(url, origin, base_);
    client_ = std::make_unique<httplib::Client>(origin);
    client_->set_tcp_nodelay(true);
    client_->set_keep_alive(true);
    client_->set_connection_timeout(kConnectTimeoutSeconds, 0);
    client_->set_read_timeout(kReadTimeoutSeconds, 0);
    client_->set_write_timeout(kReadTimeoutSeconds, 0);

    db_ = OpenLeaderboardFile(dataDir);
    secret_ = DeviceSecret(db_);
    outbox_ = ScoreOutbox(db_);
    // Scores kept by an earlier run go out first.
    kept_ = outbox_.Load();
    if (!kept_.empty())
        Log::Info("Leaderboard: %d kept score(s) will be sent when the server answers", int(kept_.size()));
    worker_ = std::thread([this] { Work(); });
}

HttpLeaderboard::~HttpLeaderboard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    client_->stop(); // cuts a request in flight short
    worker_.join();
    sqlite3_close(db_);
}

void HttpLeaderboard::Enqueue(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void HttpLeaderboard::Work() {
    retryAt_ = Now();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            auto due = [&] { return stop_ || !jobs_.empty() || (!kept_.empty() && Now() >= retryAt_); };
            while (!due()) {
                if (kept_.empty())
                    wake_.wait(lock);
                else
                    wake_.wait_for(lock, std::chrono::duration<double>(retryAt_ - Now()));
            }
            if (stop_) return;
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
        }
        if (job)
            job();
        else
            SendKept();
    }
}

LeaderboardReply HttpLeaderboard::Call(const char* method, const std::string& path, const std::string& body,
                                       bool bearer) {
    LeaderboardReply r;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (bearer && token_.empty()) {
            LeaderboardReply failed;
            bool offline = false;
            if (!OpenSession(failed.error, nullptr, &offline)) {
                // Keep the session's verdict: an unreachable server is offline, a refusal is not.
                failed.status = offline ? 0 : 400;
                return failed;
            }
        }
        httplib::Headers headers;
        if (bearer) headers.emplace("Authorization", "Bearer " + token_);
        httplib::Result res = std::string(method) == "GET"
                                  ? client_->Get((base_ + path).c_str(), headers)
                                  : client_->Post((base_ + path).c_str(), headers, body, "application/json");
        if (!res) {
            r = LeaderboardReply{};
            r.error = "leaderboard offline: " + Plain(res.error());
            retryAt_ = Now() + kRetrySeconds;
            return r;
        }
        r = LeaderboardReply::Of(res->status, res->body);
        // A token the server no longer knows: one new session, then the request once more.
        if (r.status == 401 && bearer && attempt == 0) {
            token_.clear();
            continue;
        }
        if (!r.offline()) retryAt_ = Now(); // it answers again: kept scores may go
        return r;
    }
    return r;
}

bool HttpLeaderboard::OpenSession(std::string& error, int64_t* playerId, bool* offline) {
    Json req = {{"deviceSecret", secret_}};
    httplib::Result res = client_->Post((base_ + "/v1/session").c_str(), req.dump(), "application/json");
    if (!res) {
        error = "leaderboard offline: " + Plain(res.error());
        retryAt_ = Now() + kRetrySeconds;
        if (offline) *offline = true;
        return false;
    }
    SessionAnswer a;
    if (!LeaderboardReply::Of(res->status, res->body).ReadSession(token_, a)) {
        error = a.error;
        if (offline) *offline = a.offline;
        return false;
    }
    if (playerId) *playerId = a.playerId;
    return true;
}

template <typename A> void HttpLeaderboard::Deliver(std::function<void(const A&)> done, A a) {
    engine_->Post([done = std::move(done), a = std::move(a)] {
        if (done) done(a);
    });
}

void HttpLeaderboard::StartGuestSession(std::function<void(const SessionAnswer&)> done) {
    Enqueue([this, done = std::move(done)]() mutable {
        SessionAnswer a;
        a.ok = OpenSession(a.error, &a.playerId, &a.offline);
        if (a.ok) retryAt_ = Now();
        Deliver(std::move(done), std::move(a));
    });
}

void HttpLeaderboard::SetPlayerName(const std::string& name, std::function<void(const NameAnswer&)> done) {
    // A name the server would refuse is refused here, in the same words as the board on this device;
    // text that is not UTF-8 could not be put into the request at all.
    if (!ValidPlayerName(name)) {
        NameAnswer a;
        a.error = kPlayerNameRule;
        return Deliver(std::move(done), std::move(a));
    }
    Enqueue([this, name, done = std::move(done)]() mutable {
        NameAnswer a = Call("POST", "/v1/name", Json{{"name", name}}.dump(), true).ReadName(name);
        Deliver(std::move(done), std::move(a));
    });
}

bool HttpLeaderboard::Send(const Kept& k, SubmitAnswer& a) {
    Json req = {{"board", k.board}, {"score", k.score}, {"runId", k.runId}};
    return Call("POST", "/v1/scores", req.dump(), true).ReadSubmit(a);
}

void HttpLeaderboard::Forget(const std::string& runId, bool resent, const SubmitAnswer& a, int64_t score,
                             std::string board) {
    std::weak_ptr<bool> alive = alive_;
    engine_->Post([this, alive, runId, resent, a, score, board = std::move(board)] {
        if (alive.expired()) return;
        outbox_.Drop(runId);
        if (!resent) return;
        ReportResentScore(*engine_, board, score, a);
        if (a.ok) keptScoreSent.Invoke();
    });
}

void HttpLeaderboard::SendKept() {
    // Oldest first; the first one without an answer puts the rest off to the next attempt.
    while (!kept_.empty()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
        }
        Kept k = kept_.front();
        SubmitAnswer a;
        if (!Send(k, a)) {
            retryAt_ = Now() + kRetrySeconds;
            return;
        }
        kept_.erase(kept_.begin());
        Forget(k.runId, true, a, k.score, k.board);
    }
}

void HttpLeaderboard::SubmitScore(const std::string&, int64_t score, const std::string& board,
                                  const std::string& runId, std::function<void(const SubmitAnswer&)> done) {
    // The server knows the player by the session's token; the stored id is not sent.
    Kept k{runId.empty() ? NewRunId() : runId, board, score};
    outbox_.Keep(k);
    Enqueue([this, k, done = std::move(done)]() mutable {
        SubmitAnswer a;
        if (Send(k, a)) {
            Forget(k.runId, false, a, k.score, k.board);
        } else {
            a.kept = true;
            kept_.push_back(k);
        }
        Deliver(std::move(done), std::move(a));
    });
}

void HttpLeaderboard::GetScores(const std::string& board, int count,
                                std::function<void(const ScoreListAnswer&)> done) {
    Enqueue([this, board, count, done = std::move(done)]() mutable {
        ScoreListAnswer a =
            Call("GET", "/v1/boards/" + board + "/top?count=" + std::to_string(count), "", false)
                .ReadScores();
        Deliver(std::move(done), std::move(a));
    });
}

void HttpLeaderboard::GetOwnRank(const std::string& board, std::function<void(const RankAnswer&)> done) {
    Enqueue([this, board, done = std::move(done)]() mutable {
        RankAnswer a = Call("GET", "/v1/boards/" + board + "/me", "", true).ReadRank();
        Deliver(std::move(done), std::move(a));
    });
}

int HttpLeaderboard::pendingScores() const {
    return outbox_.Count();
}

} // namespace sl

#else
#include "online/FetchLeaderboard.h"
#endif

namespace sl {

bool HttpLeaderboard::ValidUrl(const std::string& url) {
    std::string origin, base;
    return SplitUrl(url, origin, base);
}

std::unique_ptr<LeaderboardService> MakeHttpLeaderboard(const std::string& url, const std::string& dataDir) {
    if (!HttpLeaderboard::ValidUrl(url)) {
        Log::Warn(
            "The leaderboard address '%s' is not http(s)://host[:port]; the board stays on this device.",
            url.c_str());
        return nullptr;
    }
#ifdef __EMSCRIPTEN__
    // The browser's client sends the same requests with fetch.
    return std::make_unique<FetchLeaderboard>(url, dataDir);
#else
    return std::make_unique<HttpLeaderboard>(url, dataDir);
#endif
}

} // namespace sl
