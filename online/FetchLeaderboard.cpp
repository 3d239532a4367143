#include "online/FetchLeaderboard.h"

#ifdef __EMSCRIPTEN__
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"

#include <cstring>
#include <emscripten.h>
#include <emscripten/fetch.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace sl {

namespace {
using Json = nlohmann::json;

constexpr const char* kOutboxSchema =
    "CREATE TABLE IF NOT EXISTS outbox(run_id TEXT PRIMARY KEY, board TEXT NOT NULL,"
    " score INTEGER NOT NULL, seq INTEGER NOT NULL);";
constexpr int kHttpUnauthorized = 401;
constexpr int kHttpNotFound = 404;
constexpr int kHttpBusy = 429;
constexpr int kHttpServerError = 500;

std::string TrimmedBase(const std::string& url) {
    std::string base = url;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}
} // namespace

struct FetchLeaderboard::Reply {
    int status = 0; // 0: no answer at all
    Json body;
    bool offline() const { return status == 0 || status == kHttpBusy || status >= kHttpServerError; }
    std::string Say() const {
        if (status == 0) return "leaderboard offline: the server could not be reached";
        std::string why = body.is_object() && body.contains("error") && body["error"].is_string()
                              ? body["error"].get<std::string>()
                              : "no reason given";
        if (status == kHttpBusy) return "the leaderboard server is busy (" + why + ")";
        return "the leaderboard server answered " + std::to_string(status) + " (" + why + ")";
    }
};

FetchLeaderboard::FetchLeaderboard(const std::string& url, const std::string& dataDir)
    : engine_(Engine::Current()), base_(TrimmedBase(url)) {
    db_ = OpenLeaderboardFile(dataDir);
    secret_ = DeviceSecret(db_);
    if (db_) sqlite3_exec(db_, kOutboxSchema, nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    if (db_ && sqlite3_prepare_v2(db_, "SELECT run_id, board, score FROM outbox ORDER BY seq", -1, &st,
                                  nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            kept_.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                             reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                             sqlite3_column_int64(st, 2)});
    sqlite3_finalize(st);
    if (!kept_.empty()) {
        Log::Info("Leaderboard: %d kept score(s) will be sent when the server answers", int(kept_.size()));
        SendKept();
    }
}

FetchLeaderboard::~FetchLeaderboard() {
    *alive_ = false;
    if (inFlight_) emscripten_fetch_close(inFlight_); // cancels it: no callback comes
    sqlite3_close(db_);
}

void FetchLeaderboard::Enqueue(Request r) {
    queue_.push_back(std::move(r));
    Pump();
}

void FetchLeaderboard::OpenSessionFor() {
    Request s;
    s.method = "POST";
    s.path = "/v1/session";
    s.body = Json{{"deviceSecret", secret_}}.dump();
    s.done = [this](const Reply& r) {
        const bool ok =
            r.status == 200 && r.body.is_object() && r.body.contains("token") && r.body["token"].is_string();
        if (ok) {
            token_ = r.body["token"].get<std::string>();
            return;
        }
        // The request that needed the session fails with the session's verdict.
        if (queue_.empty()) return;
        Request waiting = std::move(queue_.front());
        queue_.pop_front();
        Reply failed = r;
        if (r.status == 200) failed.status = 400;
        if (waiting.done) waiting.done(failed);
    };
    queue_.push_front(std::move(s));
}

void FetchLeaderboard::Pump() {
    if (inFlight_ || queue_.empty()) return;
    if (queue_.front().bearer && token_.empty() && !queue_.front().sessionTried) {
        queue_.front().sessionTried = true;
        OpenSessionFor();
    }
    Request& r = queue_.front();
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, r.method.c_str(), sizeof(attr.requestMethod) - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = kTimeoutMs;
    attr.userData = this;
    attr.onsuccess = &FetchLeaderboard::OnFetched;
    attr.onerror = &FetchLeaderboard::OnFetched;
    r.authorization = r.bearer ? "Bearer " + token_ : std::string();
    const char* withToken[] = {"Content-Type", "application/json", "Authorization", r.authorization.c_str(),
                               nullptr};
    const char* plain[] = {"Content-Type", "application/json", nullptr};
    attr.requestHeaders = r.bearer ? withToken : plain;
    if (r.method != "GET") {
        attr.requestData = r.body.c_str();
        attr.requestDataSize = r.body.size();
    }
    const std::string url = base_ + r.path;
    inFlight_ = emscripten_fetch(&attr, url.c_str());
}

void FetchLeaderboard::OnFetched(emscripten_fetch_t* fetch) {
    auto* self = static_cast<FetchLeaderboard*>(fetch->userData);
    std::string body = fetch->data ? std::string(fetch->data, size_t(fetch->numBytes)) : std::string();
    const int status = fetch->status;
    emscripten_fetch_close(fetch);
    self->inFlight_ = nullptr;
    self->Finish(status, std::move(body));
}

void FetchLeaderboard::Finish(int status, std::string body) {
    if (queue_.empty()) return;
    Reply r;
    r.status = status;
    r.body = Json::parse(body, nullptr, false);
    if (r.body.is_discarded()) r.body = Json();
    Request& front = queue_.front();
    // A token the server no longer knows: one new session, then the request once more.
    if (r.status == kHttpUnauthorized && front.bearer && !front.retried) {
        token_.clear();
        front.retried = true;
        front.sessionTried = false;
        Pump();
        return;
    }
    Request done = std::move(front);
    queue_.pop_front();
    if (done.done) done.done(r);
    if (!r.offline() && !kept_.empty()) SendKept();
    if (r.offline()) ScheduleRetry();
    Pump();
}

// Answers reach the game in the frame's service phase, as every service's do.
template <typename A> static void Deliver(Engine* e, std::function<void(const A&)> done, A a) {
    e->Post([done = std::move(done), a = std::move(a)] {
        if (done) done(a);
    });
}

void FetchLeaderboard::StartGuestSession(std::function<void(const SessionAnswer&)> done) {
    Request s;
    s.method = "POST";
    s.path = "/v1/session";
    s.body = Json{{"deviceSecret", secret_}}.dump();
    s.done = [this, done = std::move(done)](const Reply& r) mutable {
        SessionAnswer a;
        a.offline = r.offline();
        if (r.status == 200 && r.body.is_object() && r.body.contains("token") &&
            r.body["token"].is_string() && r.body.contains("playerId") &&
            r.body["playerId"].is_number_integer()) {
            a.ok = true;
            token_ = r.body["token"].get<std::string>();
            a.playerId = r.body["playerId"].get<int64_t>();
        } else {
            a.error = r.status == 200 ? "the leaderboard server gave no session" : r.Say();
        }
        Deliver(engine_, std::move(done), std::move(a));
    };
    Enqueue(std::move(s));
}

void FetchLeaderboard::SetPlayerName(const std::string& name, std::function<void(const NameAnswer&)> done) {
    Request q;
    q.method = "POST";
    q.path = "/v1/name";
    q.body = Json{{"name", name}}.dump();
    q.bearer = true;
    q.done = [this, name, done = std::move(done)](const Reply& r) mutable {
        NameAnswer a;
        a.ok = r.status == 200;
        a.offline = r.offline();
        if (a.ok)
            a.name = r.body.is_object() && r.body.contains("name") && r.body["name"].is_string()
                         ? r.body["name"].get<std::string>()
                         : name;
        else
            a.error = r.Say();
        Deliver(engine_, std::move(done), std::move(a));
    };
    Enqueue(std::move(q));
}

namespace {
// The server's answer to a score; true when it answered for good (taken, a duplicate, or refused).
bool ReadSubmit(const FetchLeaderboard::Reply& r, SubmitAnswer& a) {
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
} // namespace

void FetchLeaderboard::Forget(const Kept& k, bool resent, const SubmitAnswer& a) {
    sqlite3_stmt* st = nullptr;
    if (db_ && sqlite3_prepare_v2(db_, "DELETE FROM outbox WHERE run_id=?", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, k.runId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
    if (!resent) return;
    if (a.ok)
        Log::Info("Leaderboard: a kept score of %lld was sent", static_cast<long long>(k.score));
    else
        Log::Warn("Leaderboard: a kept score of %lld was refused: %s", static_cast<long long>(k.score),
                  a.error.c_str());
    Trace& t = engine_->trace;
    if (t.on()) {
        Trace::Line l = t.Begin("leaderboard")
                            .Str("op", "submit")
                            .Bool("ok", a.ok)
                            .Str("board", k.board)
                            .Int("score", k.score)
                            .Bool("resent", true);
        if (a.ok) l.Bool("accepted", a.accepted).Bool("duplicate", a.duplicate);
        if (!a.ok) l.Str("error", a.error);
        l.End();
    }
}

void FetchLeaderboard::SubmitScore(const std::string&, int64_t score, const std::string& board,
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
    Request q;
    q.method = "POST";
    q.path = "/v1/scores";
    q.body = Json{{"board", k.board}, {"score", k.score}, {"runId", k.runId}}.dump();
    q.bearer = true;
    q.done = [this, k, done = std::move(done)](const Reply& r) mutable {
        SubmitAnswer a;
        if (ReadSubmit(r, a)) {
            Forget(k, false, a);
        } else {
            a.kept = true;
            kept_.push_back(k);
        }
        Deliver(engine_, std::move(done), std::move(a));
    };
    Enqueue(std::move(q));
}

void FetchLeaderboard::SendKept() {
    // Oldest first, one at a time; the first without an answer puts the rest off to the next attempt.
    if (sendingKept_ || kept_.empty()) return;
    sendingKept_ = true;
    Request q;
    q.method = "POST";
    q.path = "/v1/scores";
    const Kept& k = kept_.front();
    q.body = Json{{"board", k.board}, {"score", k.score}, {"runId", k.runId}}.dump();
    q.bearer = true;
    q.done = [this](const Reply& r) {
        sendingKept_ = false;
        if (kept_.empty()) return;
        SubmitAnswer a;
        if (!ReadSubmit(r, a)) return; // offline: the retry comes after kRetrySeconds
        Kept k = kept_.front();
        kept_.pop_front();
        Forget(k, true, a);
    };
    Enqueue(std::move(q));
}

void FetchLeaderboard::ScheduleRetry() {
    if (retryScheduled_ || kept_.empty()) return;
    retryScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    auto* holder = new std::pair<FetchLeaderboard*, std::weak_ptr<bool>>(this, alive);
    emscripten_async_call(
        [](void* p) {
            auto* h = static_cast<std::pair<FetchLeaderboard*, std::weak_ptr<bool>>*>(p);
            if (auto a = h->second.lock(); a && *a) {
                h->first->retryScheduled_ = false;
                h->first->SendKept();
            }
            delete h;
        },
        holder, int(kRetrySeconds * 1000));
}

void FetchLeaderboard::GetScores(const std::string& board, int count,
                                 std::function<void(const ScoreListAnswer&)> done) {
    Request q;
    q.method = "GET";
    q.path = "/v1/boards/" + board + "/top?count=" + std::to_string(count);
    q.done = [this, done = std::move(done)](const Reply& r) mutable {
        ScoreListAnswer a;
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
        Deliver(engine_, std::move(done), std::move(a));
    };
    Enqueue(std::move(q));
}

void FetchLeaderboard::GetOwnRank(const std::string& board, std::function<void(const RankAnswer&)> done) {
    Request q;
    q.method = "GET";
    q.path = "/v1/boards/" + board + "/me";
    q.bearer = true;
    q.done = [this, done = std::move(done)](const Reply& r) mutable {
        RankAnswer a;
        a.offline = r.offline();
        if (r.status == 200 && r.body.is_object()) {
            a.ok = a.ranked = true;
            a.rank = r.body.value("rank", int32_t(0));
            a.score = r.body.value("score", int64_t(0));
        } else if (r.status == kHttpNotFound) {
            a.ok = true;
        } else {
            a.error = r.Say();
        }
        Deliver(engine_, std::move(done), std::move(a));
    };
    Enqueue(std::move(q));
}

} // namespace sl
#endif
