#include "online/HttpLeaderboard.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

#ifndef __EMSCRIPTEN__
#include <chrono>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace sl {

namespace {

using Json = nlohmann::json;

constexpr const char* kOutboxSchema =
    "CREATE TABLE IF NOT EXISTS outbox(run_id TEXT PRIMARY KEY, board TEXT NOT NULL,"
    " score INTEGER NOT NULL, seq INTEGER NOT NULL);";

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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

struct HttpLeaderboard::Reply {
    int status = 0; // 0: no answer at all
    std::string error;
    Json body;
    bool offline() const { return status == 0 || status == 429 || status >= 500; }
    // The server's own words for a refusal, or the transport's.
    std::string Say() const {
        if (!error.empty()) return error;
        std::string why = body.is_object() && body.contains("error") && body["error"].is_string()
                              ? body["error"].get<std::string>()
                              : "no reason given";
        if (status == 429) return "the leaderboard server is busy (" + why + ")";
        return "the leaderboard server answered " + std::to_string(status) + " (" + why + ")";
    }
};

bool HttpLeaderboard::ValidUrl(const std::string& url) {
    std::string origin, base;
    return SplitUrl(url, origin, base);
}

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
    if (db_) sqlite3_exec(db_, kOutboxSchema, nullptr, nullptr, nullptr);
    // Scores kept by an earlier run go out first.
    sqlite3_stmt* st = nullptr;
    if (db_ && sqlite3_prepare_v2(db_, "SELECT run_id, board, score FROM outbox ORDER BY seq", -1, &st,
                                  nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            kept_.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                             reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                             sqlite3_column_int64(st, 2)});
    sqlite3_finalize(st);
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

HttpLeaderboard::Reply HttpLeaderboard::Call(const char* method, const std::string& path,
                                             const std::string& body, bool bearer) {
    Reply r;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (bearer && token_.empty()) {
            Reply failed;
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
        r = Reply{};
        if (!res) {
            r.error = "leaderboard offline: " + Plain(res.error());
            retryAt_ = Now() + kRetrySeconds;
            return r;
        }
        r.status = res->status;
        r.body = Json::parse(res->body, nullptr, false);
        if (r.body.is_discarded()) r.body = Json();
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
    Reply r;
    r.status = res->status;
    r.body = Json::parse(res->body, nullptr, false);
    if (r.status != 200 || !r.body.is_object() || !r.body.contains("token") || !r.body["token"].is_string() ||
        !r.body.contains("playerId") || !r.body["playerId"].is_number_integer()) {
        if (r.body.is_discarded()) r.body = Json();
        error = r.status == 200 ? "the leaderboard server gave no session" : r.Say();
        if (offline) *offline = r.offline();
        return false;
    }
    token_ = r.body["token"].get<std::string>();
    if (playerId) *playerId = r.body["playerId"].get<int64_t>();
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
    Enqueue([this, name, done = std::move(done)]() mutable {
        NameAnswer a;
        Reply r = Call("POST", "/v1/name", Json{{"name", name}}.dump(), true);
        a.ok = r.status == 200;
        a.offline = r.offline();
        if (a.ok)
            a.name = r.body.is_object() && r.body.contains("name") && r.body["name"].is_string()
                         ? r.body["name"].get<std::string>()
                         : name;
        else
            a.error = r.Say();
        Deliver(std::move(done), std::move(a));
    });
}

bool HttpLeaderboard::Send(const Kept& k, SubmitAnswer& a) {
    Json req = {{"board", k.board}, {"score", k.score}, {"runId", k.runId}};
    Reply r = Call("POST", "/v1/scores", req.dump(), true);
    a.offline = r.offline();
    if (r.status == 200 && r.body.is_object()) {
        a.ok = true;
        a.accepted = r.body.value("accepted", false);
        a.duplicate = r.body.value("duplicate", false);
        a.best = r.body.value("best", int64_t(0));
        a.rank = r.body.value("rank", int32_t(0));
        return true;
    }
    a.error = r.Say();
    return !a.offline;
}

void HttpLeaderboard::Forget(const std::string& runId, bool resent, const SubmitAnswer& a, int64_t score,
                             std::string board) {
    std::weak_ptr<bool> alive = alive_;
    engine_->Post([this, alive, runId, resent, a, score, board = std::move(board)] {
        if (alive.expired()) return;
        sqlite3_stmt* st = nullptr;
        if (db_ &&
            sqlite3_prepare_v2(db_, "DELETE FROM outbox WHERE run_id=?", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, runId.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
        if (!resent) return;
        if (a.ok)
            Log::Info("Leaderboard: a kept score of %lld was sent", static_cast<long long>(score));
        else
            Log::Warn("Leaderboard: a kept score of %lld was refused: %s", static_cast<long long>(score),
                      a.error.c_str());
        Trace& t = engine_->trace;
        if (t.on()) {
            Trace::Line l = t.Begin("leaderboard")
                                .Str("op", "submit")
                                .Bool("ok", a.ok)
                                .Str("board", board)
                                .Int("score", score)
                                .Bool("resent", true);
            if (a.ok) l.Bool("accepted", a.accepted).Bool("duplicate", a.duplicate);
            if (!a.ok) l.Str("error", a.error);
            l.End();
        }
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
    sqlite3_stmt* st = nullptr;
    if (db_ && sqlite3_prepare_v2(db_,
                                  "INSERT OR IGNORE INTO outbox(run_id, board, score, seq)"
                                  " VALUES(?, ?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM outbox))",
                                  -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, k.runId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, k.board.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 3, k.score);
        if (sqlite3_step(st) != SQLITE_DONE)
            Log::Warn("Leaderboard: the score could not be kept: %s", sqlite3_errmsg(db_));
    }
    sqlite3_finalize(st);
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
        ScoreListAnswer a;
        Reply r = Call("GET", "/v1/boards/" + board + "/top?count=" + std::to_string(count), "", false);
        a.offline = r.offline();
        const Json* list = r.status == 200 && r.body.is_object() && r.body.contains("entries")
                               ? &r.body["entries"]
                               : nullptr;
        if (list && list->is_array()) {
            a.ok = true;
            for (const Json& j : *list) {
                if (!j.is_object()) continue;
                LeaderboardEntry e;
                e.rank = j.value("rank", int32_t(0));
                e.score = j.value("score", int64_t(0));
                e.playerId = j.value("playerId", int64_t(0));
                if (j.contains("name") && j["name"].is_string()) e.name = j["name"].get<std::string>();
                a.entries.push_back(std::move(e));
            }
        } else {
            a.error = r.status == 200 ? "the leaderboard server sent no list" : r.Say();
        }
        Deliver(std::move(done), std::move(a));
    });
}

void HttpLeaderboard::GetOwnRank(const std::string& board, std::function<void(const RankAnswer&)> done) {
    Enqueue([this, board, done = std::move(done)]() mutable {
        RankAnswer a;
        Reply r = Call("GET", "/v1/boards/" + board + "/me", "", true);
        a.offline = r.offline();
        if (r.status == 200 && r.body.is_object()) {
            a.ok = a.ranked = true;
            a.rank = r.body.value("rank", int32_t(0));
            a.score = r.body.value("score", int64_t(0));
        } else if (r.status == 404) {
            a.ok = true;
        } else {
            a.error = r.Say();
        }
        Deliver(std::move(done), std::move(a));
    });
}

int HttpLeaderboard::pendingScores() const {
    sqlite3_stmt* st = nullptr;
    int n = 0;
    if (db_ && sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM outbox", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
}

std::unique_ptr<LeaderboardService> MakeHttpLeaderboard(const std::string& url, const std::string& dataDir) {
    if (!HttpLeaderboard::ValidUrl(url)) {
        Log::Warn(
            "The leaderboard address '%s' is not http(s)://host[:port]; the board stays on this device.",
            url.c_str());
        return nullptr;
    }
    return std::make_unique<HttpLeaderboard>(url, dataDir);
}

} // namespace sl

#else
#include "online/FetchLeaderboard.h"

namespace sl {
bool HttpLeaderboard::ValidUrl(const std::string& url) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string s = scheme;
        if (url.compare(0, s.size(), s) == 0) return url.size() > s.size() && url[s.size()] != '/';
    }
    return false;
}

// The browser's client sends the same requests with fetch.
std::unique_ptr<LeaderboardService> MakeHttpLeaderboard(const std::string& url, const std::string& dataDir) {
    if (!HttpLeaderboard::ValidUrl(url)) {
        Log::Warn(
            "The leaderboard address '%s' is not http(s)://host[:port]; the board stays on this device.",
            url.c_str());
        return nullptr;
    }
    return std::make_unique<FetchLeaderboard>(url, dataDir);
}
} // namespace sl

#endif
