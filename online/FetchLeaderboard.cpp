#include "online/FetchLeaderboard.h"

#ifdef __EMSCRIPTEN__
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "online/LeaderboardReply.h"
#include "online/LeaderboardWire.h"
#include "online/ScoreOutbox.h"

#include <cstring>
#include <emscripten.h>
#include <emscripten/fetch.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace sl {

namespace {
using Json = nlohmann::json;

constexpr int kHttpUnauthorized = 401;
constexpr int kHttpBadRequest = 400;
constexpr size_t kMaxReplyBytes = 64 * 1024; // of an answer's body, as the desktop client takes

// Request paths begin with a slash, so trailing ones are cut from the base: "host/base//" becomes
// "host/base".
std::string TrimmedBase(const std::string& url) {
    std::string base = url;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}
} // namespace

FetchLeaderboard::FetchLeaderboard(const std::string& url, const std::string& dataDir)
    : engine_(Engine::Current()), base_(TrimmedBase(url)) {
    // The file is opened first because the device secret and the outbox both work on this one
    // handle, which the destructor closes.
    db_ = OpenLeaderboardFile(dataDir);
    secret_ = DeviceSecret(db_);
    outbox_ = ScoreOutbox(db_);
    for (KeptScore& k : outbox_.Load())
        kept_.push_back(std::move(k));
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
    s.path = LeaderboardWire::kSessionPath;
    s.body = Json{{LeaderboardWire::kDeviceSecret, secret_}}.dump();
    s.done = [this](const LeaderboardReply& r) {
        SessionAnswer opened;
        if (r.ReadSession(token_, opened)) return;
        // The request that needed the session fails with the session's verdict.
        if (queue_.empty()) return;
        Request waiting = std::move(queue_.front());
        queue_.pop_front();
        // Not the answer to that request itself, so it never reads as a refusal of a score.
        LeaderboardReply failed = LeaderboardReply::Failed(opened.error);
        if (!opened.offline) failed.status = kHttpBadRequest;
        if (waiting.done) waiting.done(failed);
    };
    queue_.push_front(std::move(s));
}

void FetchLeaderboard::Pump() {
    if (inFlight_ || queue_.empty()) return;
    // sessionTried is set before the session request goes in front, so the waiting request does
    // not open another one each time Pump sees it. After this block front() is the session
    // request, and that is what gets sent.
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
        // The body is passed by pointer and lives in the queued request. Adding at either end of a
        // deque does not move the other elements, so it stays in place until the answer.
        attr.requestData = r.body.c_str();
        attr.requestDataSize = r.body.size();
    }
    const std::string url = base_ + r.path;
    inFlight_ = emscripten_fetch(&attr, url.c_str());
}

void FetchLeaderboard::OnFetched(emscripten_fetch_t* fetch) {
    auto* self = static_cast<FetchLeaderboard*>(fetch->userData);
    // The browser bounds the time (attr.timeoutMSecs); an answer past the size is taken as none.
    const bool tooLarge = fetch->numBytes > kMaxReplyBytes;
    std::string body =
        fetch->data && !tooLarge ? std::string(fetch->data, size_t(fetch->numBytes)) : std::string();
    const int status = tooLarge ? 0 : fetch->status;
    emscripten_fetch_close(fetch);
    self->inFlight_ = nullptr;
    self->Finish(status, std::move(body),
                 tooLarge ? "leaderboard offline: the server's answer was larger than 64 KiB" : "");
}

void FetchLeaderboard::Finish(int status, std::string body, std::string error) {
    if (queue_.empty()) return;
    LeaderboardReply r = error.empty() ? LeaderboardReply::Of(status, body) : LeaderboardReply::Failed(error);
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
    s.path = LeaderboardWire::kSessionPath;
    s.body = Json{{LeaderboardWire::kDeviceSecret, secret_}}.dump();
    s.done = [this, done = std::move(done)](const LeaderboardReply& r) mutable {
        SessionAnswer a;
        r.ReadSession(token_, a);
        Deliver(engine_, std::move(done), std::move(a));
    };
    Enqueue(std::move(s));
}

void FetchLeaderboard::SetPlayerName(const std::string& name, std::function<void(const NameAnswer&)> done) {
    // A name the server would refuse is refused here, in the same words as the board on this device;
    // text that is not UTF-8 could not be put into the request at all.
    if (!ValidPlayerName(name)) {
        NameAnswer a;
        a.error = kPlayerNameRule;
        return Deliver(engine_, std::move(done), std::move(a));
    }
    Request q;
    q.method = "POST";
    q.path = LeaderboardWire::kNamePath;
    q.body = Json{{LeaderboardWire::kName, name}}.dump();
    q.bearer = true;
    q.done = [this, name, done = std::move(done)](const LeaderboardReply& r) mutable {
        NameAnswer a = r.ReadName(name);
        Deliver(engine_, std::move(done), std::move(a));
    };
    Enqueue(std::move(q));
}

void FetchLeaderboard::Forget(const Kept& k, bool resent, const SubmitAnswer& a) {
    outbox_.Drop(k.runId);
    backoff_.Answered();
    if (!resent) return;
    ReportResentScore(*engine_, k.board, k.score, a);
    // Answers reach the game in the frame's service phase, as every service's do.
    if (a.ok)
        engine_->Post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (auto live = alive.lock(); live && *live) keptScoreSent.Invoke();
        });
}

void FetchLeaderboard::SubmitScore(const std::string&, int64_t score, const std::string& board,
                                   const std::string& runId, std::function<void(const SubmitAnswer&)> done,
                                   const std::string& record) {
    // The server knows the player by the session's token; the stored id is not sent.
    Kept k{runId.empty() ? NewRunId() : runId, board, score, record};
    // Once the outbox holds the score, the progress store's copy may go (as on the desktop); a score
    // kept in memory only stays there too, and is handed over again at the next start.
    if (outbox_.Keep(k))
        engine_->Post([this, alive = std::weak_ptr<bool>(alive_), id = k.runId] {
            if (auto live = alive.lock(); live && *live) scoreKept.Invoke(id);
        });
    Request q;
    q.method = "POST";
    q.path = LeaderboardWire::kScoresPath;
    q.body = SubmitBody(k);
    q.bearer = true;
    q.done = [this, k, done = std::move(done)](const LeaderboardReply& r) mutable {
        SubmitAnswer a;
        if (r.ReadSubmit(a) != LeaderboardReply::Fate::Keep) {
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
    q.path = LeaderboardWire::kScoresPath;
    const Kept& k = kept_.front();
    q.body = SubmitBody(k);
    q.bearer = true;
    q.done = [this](const LeaderboardReply& r) {
        sendingKept_ = false;
        if (kept_.empty()) return;
        SubmitAnswer a;
        if (r.ReadSubmit(a) == LeaderboardReply::Fate::Keep) {
            ScheduleRetry(); // after a longer wait each time
            return;
        }
        Kept k = kept_.front();
        kept_.pop_front();
        Forget(k, true, a);
    };
    Enqueue(std::move(q));
}

void FetchLeaderboard::ScheduleRetry() {
    if (retryScheduled_ || (kept_.empty() && outbox_.unwritten() == 0)) return;
    retryScheduled_ = true;
    const double wait = backoff_.Failed();
    std::weak_ptr<bool> alive = alive_;
    auto* holder = new std::pair<FetchLeaderboard*, std::weak_ptr<bool>>(this, alive);
    emscripten_async_call(
        [](void* p) {
            auto* h = static_cast<std::pair<FetchLeaderboard*, std::weak_ptr<bool>>*>(p);
            if (auto a = h->second.lock(); a && *a) {
                h->first->retryScheduled_ = false;
                h->first->outbox_.Flush();
                h->first->SendKept();
            }
            delete h;
        },
        holder, int(wait * 1000));
}

void FetchLeaderboard::GetScores(const std::string& board, int count,
                                 std::function<void(const ScoreListAnswer&)> done) {
    Request q;
    q.method = "GET";
    q.path = LeaderboardWire::TopPath(board, count);
    q.done = [this, count, done = std::move(done)](const LeaderboardReply& r) mutable {
        ScoreListAnswer a = r.ReadScores(count);
        Deliver(engine_, std::move(done), std::move(a));
    };
    Enqueue(std::move(q));
}

void FetchLeaderboard::GetOwnRank(const std::string& board, std::function<void(const RankAnswer&)> done) {
    Request q;
    q.method = "GET";
    q.path = LeaderboardWire::MePath(board);
    q.bearer = true;
    q.done = [this, done = std::move(done)](const LeaderboardReply& r) mutable {
        RankAnswer a = r.ReadRank();
        Deliver(engine_, std::move(done), std::move(a));
    };
    Enqueue(std::move(q));
}

} // namespace sl
#endif
