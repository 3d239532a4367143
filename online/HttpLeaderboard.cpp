#include "online/HttpLeaderboard.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "online/LeaderboardReply.h"
#include "online/LeaderboardWire.h"
#include "online/ScoreOutbox.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace sl {
namespace {

constexpr int kMaxPort = 65535;
constexpr size_t kMaxHostChars = 253;

bool HostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// Splits scheme://host[:port][/base] into the client's address and the base path; `why` says what is
// wrong with an address that does not split. The HTTP library reads the address itself later, and
// takes IPv6 addresses of digits and colons only.
bool SplitUrl(const std::string& url, std::string& origin, std::string& base, std::string& why) {
    const size_t scheme = url.find("://");
    const std::string_view s = scheme == std::string::npos ? "" : std::string_view(url).substr(0, scheme);
    if (s != "http" && s != "https") return why = "it must start with http:// or https://", false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return why = "it holds a space or a control character", false;
    if (url.find_first_of("?#") != std::string::npos)
        return why = "a query or a fragment (? or #) cannot be part of it", false;
    const size_t hostAt = scheme + 3;
    const size_t slash = url.find('/', hostAt);
    const std::string_view authority =
        std::string_view(url).substr(hostAt, slash == std::string::npos ? std::string::npos : slash - hostAt);
    if (authority.find('@') != std::string_view::npos)
        return why = "a user name or password cannot be part of it", false;
    std::string_view host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return why = "its IPv6 address has no closing ]", false;
        host = authority.substr(0, close + 1);
        const std::string_view inside = host.substr(1, host.size() - 2);
        if (inside.empty() || inside.find_first_not_of("0123456789:") != std::string_view::npos)
            return why = "an IPv6 address is taken in digits and colons only; give a host name instead",
                   false;
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return why = "something follows its IPv6 address", false;
        if (!rest.empty()) port = rest.substr(1), host = authority.substr(0, close + 1);
        if (!rest.empty() && port.empty()) return why = "the port after ':' is missing", false;
    } else {
        const size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) return why = "the port after ':' is missing", false;
        }
        if (host.empty()) return why = "it has no host", false;
        if (host.size() > kMaxHostChars) return why = "its host name is longer than 253 characters", false;
        for (char c : host)
            if (!HostChar(c))
                return why = "its host '" + std::string(host) + "' holds a character no host name has", false;
    }
    if (!port.empty()) {
        int value = 0;
        bool digits = port.size() <= 5;
        for (char c : port) {
            digits = digits && c >= '0' && c <= '9';
            if (digits) value = value * 10 + (c - '0');
        }
        if (!digits || value < 1 || value > kMaxPort)
            return why = "the port '" + std::string(port) + "' is not a number from 1 to 65535", false;
    }
    origin = url.substr(0, slash);
    base = slash == std::string::npos ? "" : url.substr(slash);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return true;
}

} // namespace
} // namespace sl

#ifndef __EMSCRIPTEN__
#include <chrono>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace sl {

namespace {

using Json = nlohmann::json;

constexpr int kHttpUnauthorized = 401;
constexpr int kHttpBadRequest = 400;

// The steady clock is used because a change of the system time must not stretch or cut a retry
// delay.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The worker's own connection to the leaderboard file, which waits for another program to let go of
// it; an in-memory board (no file could be used) is shared, as nothing else can hold it.
sqlite3* OpenForWorker(sqlite3* mainDb, int waitMs) {
    const char* file = mainDb ? sqlite3_db_filename(mainDb, "main") : nullptr;
    if (!file || !*file) return mainDb;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return mainDb;
    }
    sqlite3_busy_timeout(db, waitMs);
    return db;
}

} // namespace

HttpLeaderboard::HttpLeaderboard(const std::string& url, const std::string& dataDir)
    : HttpLeaderboard(url, dataDir, Limits{}) {}

HttpLeaderboard::HttpLeaderboard(const std::string& url, const std::string& dataDir, const Limits& limits)
    : engine_(Engine::Current()), limits_(limits), backoff_(limits.firstRetrySeconds) {
    std::string origin, why;
    SplitUrl(url, origin, base_, why);
    http_ = std::make_unique<BoundedHttpClient>(origin, limits_.http);

    db_ = OpenLeaderboardFile(dataDir);
    secret_ = DeviceSecret(db_, engine_ && engine_->hasPrefs() ? &engine_->prefs() : nullptr);
    workerDb_ = OpenForWorker(db_, limits_.fileWaitMs);
    outbox_ = ScoreOutbox(workerDb_);
    // The frame never waits for the file: what it cannot write at once, the worker writes.
    if (workerDb_ != db_) sqlite3_busy_timeout(db_, 0);
    // Scores kept by an earlier run go out first.
    kept_ = outbox_.Load();
    pending_ = int(kept_.size());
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
    http_->Stop(); // cuts a request in flight short
    worker_.join();
    // What could not be written yet gets one more wait for the file before the game goes (one: a
    // score handed over just now has had its wait already).
    if (TakeHandedOver()) outbox_.Flush();
    if (outbox_.unwritten() > 0)
        Log::Warn("Leaderboard: %d score(s) could not be written to the leaderboard file, which another "
                  "program holds, and are lost",
                  outbox_.unwritten());
    if (workerDb_ != db_) sqlite3_close(workerDb_);
    sqlite3_close(db_);
}

void HttpLeaderboard::Enqueue(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

bool HttpLeaderboard::TakeHandedOver() {
    std::vector<Kept> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(handedOver_);
    }
    bool written = true;
    for (const Kept& k : taken) {
        const bool in = outbox_.Keep(k);
        if (in) SayKept(k.runId);
        written = in && written;
    }
    return written;
}

void HttpLeaderboard::SayKept(const std::string& runId) {
    std::weak_ptr<bool> alive = alive_;
    engine_->Post([this, alive, runId] {
        if (!alive.expired()) scoreKept.Invoke(runId);
    });
}

bool HttpLeaderboard::KeptWorkDue() const {
    return (!kept_.empty() || outbox_.unwritten() > 0) && Now() >= retryAt_;
}

void HttpLeaderboard::Work() {
    retryAt_ = Now();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            auto due = [&] { return stop_ || !jobs_.empty() || !handedOver_.empty() || KeptWorkDue(); };
            while (!due()) {
                if (kept_.empty() && outbox_.unwritten() == 0)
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
        TakeHandedOver();
        if (job)
            job();
        else if (KeptWorkDue())
            SendKept();
    }
}

LeaderboardReply HttpLeaderboard::Exchange(const char* method, const std::string& path,
                                           const std::string& body, bool bearer) {
    BoundedHttpClient::Answer a =
        http_->Send(method, base_ + path, body, bearer ? "Bearer " + token_ : std::string());
    if (a.status == 0) return LeaderboardReply::Failed("leaderboard offline: " + a.error);
    return LeaderboardReply::Of(a.status, a.body);
}

LeaderboardReply HttpLeaderboard::Call(const char* method, const std::string& path, const std::string& body,
                                       bool bearer) {
    LeaderboardReply r;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (bearer && token_.empty()) {
            bool offline = false;
            std::string error;
            if (!OpenSession(error, nullptr, &offline)) {
                // Keep the session's verdict: an unreachable server is offline, a refusal is not. It is
                // not the answer to this request itself, so it never reads as a refusal of a score.
                LeaderboardReply failed = LeaderboardReply::Failed(error);
                if (!offline) failed.status = kHttpBadRequest;
                return failed;
            }
        }
        r = Exchange(method, path, body, bearer);
        // A token the server no longer knows: one new session, then the request once more.
        if (r.status == kHttpUnauthorized && bearer && attempt == 0) {
            token_.clear();
            continue;
        }
        // The server answers again in its own words: kept scores may go now.
        if (!r.offline()) retryAt_ = std::min(retryAt_, Now());
        return r;
    }
    return r;
}

bool HttpLeaderboard::OpenSession(std::string& error, int64_t* playerId, bool* offline) {
    LeaderboardReply r = Exchange("POST", LeaderboardWire::kSessionPath,
                                  Json{{LeaderboardWire::kDeviceSecret, secret_}}.dump(), false);
    SessionAnswer a;
    if (!r.ReadSession(token_, a)) {
        error = a.error;
        if (offline) *offline = a.offline;
        return false;
    }
    if (playerId) *playerId = a.playerId;
    return true;
}

// The posted closure holds the callback and the answer but not this object, so it may run after
// the client is destroyed. Callbacks must therefore guard whatever they capture themselves.
template <typename A> void HttpLeaderboard::Deliver(std::function<void(const A&)> done, A a) {
    engine_->Post([done = std::move(done), a = std::move(a)] {
        if (done) done(a);
    });
}

void HttpLeaderboard::StartGuestSession(std::function<void(const SessionAnswer&)> done) {
    Enqueue([this, done = std::move(done)]() mutable {
        SessionAnswer a;
        a.ok = OpenSession(a.error, &a.playerId, &a.offline);
        if (a.ok) retryAt_ = std::min(retryAt_, Now());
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
        NameAnswer a =
            Call("POST", LeaderboardWire::kNamePath, Json{{LeaderboardWire::kName, name}}.dump(), true)
                .ReadName(name);
        Deliver(std::move(done), std::move(a));
    });
}

bool HttpLeaderboard::Send(const Kept& k, SubmitAnswer& a) {
    return Call("POST", LeaderboardWire::kScoresPath, SubmitBody(k), true).ReadSubmit(a) !=
           LeaderboardReply::Fate::Keep;
}

void HttpLeaderboard::Answered(const Kept& k, bool resent, const SubmitAnswer& a) {
    outbox_.Drop(k.runId);
    backoff_.Answered();
    // Counted off on the main loop, with the answer's report, so the game sees both at once.
    std::weak_ptr<bool> alive = alive_;
    engine_->Post([this, alive, k, a, resent] {
        if (alive.expired()) return;
        --pending_;
        if (!resent) return;
        ReportResentScore(*engine_, k.board, k.score, a);
        if (a.ok) keptScoreSent.Invoke();
    });
}

void HttpLeaderboard::SendKept() {
    outbox_.Flush();
    // Oldest first; the first one without an answer for good puts the rest off to the next attempt.
    while (!kept_.empty()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
        }
        Kept k = kept_.front();
        SubmitAnswer a;
        if (!Send(k, a)) {
            retryAt_ = Now() + backoff_.Failed();
            return;
        }
        kept_.erase(kept_.begin());
        Answered(k, true, a);
    }
    if (outbox_.unwritten() > 0) retryAt_ = Now() + backoff_.Failed();
}

void HttpLeaderboard::SubmitScore(const std::string&, int64_t score, const std::string& board,
                                  const std::string& runId, std::function<void(const SubmitAnswer&)> done,
                                  const std::string& record) {
    // The server knows the player by the session's token; the stored id is not sent.
    Kept k{runId.empty() ? NewRunId() : runId, board, score, record};
    ++pending_;
    // In the file before anything is sent, so no end of the game loses it; a file held by another
    // program is not waited for here, in a frame: the worker writes the score once it can.
    if (!ScoreOutbox::Write(db_, k)) {
        std::lock_guard<std::mutex> lock(mutex_);
        handedOver_.push_back(k);
    } else {
        SayKept(k.runId);
    }
    Enqueue([this, k, done = std::move(done)]() mutable {
        SubmitAnswer a;
        if (Send(k, a)) {
            Answered(k, false, a);
        } else {
            a.kept = true;
            kept_.push_back(k);
            retryAt_ = Now() + backoff_.Failed();
        }
        Deliver(std::move(done), std::move(a));
    });
}

void HttpLeaderboard::GetScores(const std::string& board, int count,
                                std::function<void(const ScoreListAnswer&)> done) {
    Enqueue([this, board, count, done = std::move(done)]() mutable {
        ScoreListAnswer a = Call("GET", LeaderboardWire::TopPath(board, count), "", false).ReadScores(count);
        Deliver(std::move(done), std::move(a));
    });
}

void HttpLeaderboard::GetOwnRank(const std::string& board, std::function<void(const RankAnswer&)> done) {
    Enqueue([this, board, done = std::move(done)]() mutable {
        RankAnswer a = Call("GET", LeaderboardWire::MePath(board), "", true).ReadRank();
        Deliver(std::move(done), std::move(a));
    });
}

} // namespace sl

#else
#include "online/FetchLeaderboard.h"
#endif

namespace sl {

bool HttpLeaderboard::ValidUrl(const std::string& url, std::string* why) {
    std::string origin, base, reason;
    const bool ok = SplitUrl(url, origin, base, reason);
    if (why) *why = reason;
    return ok;
}

bool HttpLeaderboard::OnThisMachine(const std::string& url) {
    std::string origin, base, why;
    if (!SplitUrl(url, origin, base, why)) return false;
    std::string_view host = std::string_view(origin).substr(origin.find("://") + 3);
    if (!host.empty() && host.front() == '[') return host.substr(0, host.find(']') + 1) == "[::1]";
    host = host.substr(0, host.find(':'));
    std::string lower(host);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "localhost" || lower == "localhost.") return true;
    // 127.a.b.c in digits and dots only
    int parts = 0;
    for (size_t at = 0; at <= lower.size();) {
        const size_t dot = std::min(lower.find('.', at), lower.size());
        const std::string_view part = std::string_view(lower).substr(at, dot - at);
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(part)) > 255)
            return false;
        if (parts == 0 && part != "127") return false;
        ++parts;
        at = dot + 1;
    }
    return parts == 4;
}

std::unique_ptr<LeaderboardService> MakeHttpLeaderboard(const std::string& url, const std::string& dataDir) {
    std::string why;
    if (!HttpLeaderboard::ValidUrl(url, &why)) {
        Log::Warn("The leaderboard address '%s' cannot be used (%s); the board stays on this device.",
                  url.c_str(), why.c_str());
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
