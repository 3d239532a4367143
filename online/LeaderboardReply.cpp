/*
 * Turns one HTTP status and body from the leaderboard server into the answer structs the game's
 * callbacks take. `Of` parses the body, then the Read method for the kind of request picks the
 * fields out. Each reader sets `offline` from the status first and takes the server's fields only
 * on a 200; otherwise the text from `Say` becomes the error, except where a missing score is
 * itself an answer. The readers are const, so a reply can be read more than once.
 */
#include "online/LeaderboardReply.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"

namespace sl {

namespace {
using Json = nlohmann::json;

constexpr int kHttpOk = 200;
constexpr int kHttpNotFound = 404;
constexpr int kHttpBusy = 429;
constexpr int kHttpServerError = 500;

bool HasString(const Json& body, const char* key) {
    return body.is_object() && body.contains(key) && body[key].is_string();
}
} // namespace

LeaderboardReply LeaderboardReply::Of(int status, const std::string& body) {
    LeaderboardReply r;
    r.status = status;
    // The last argument turns exceptions off: bad JSON gives a discarded value, which the next
    // line makes null so that every later `is_object` test simply fails.
    r.body = Json::parse(body, nullptr, false);
    if (r.body.is_discarded()) r.body = Json();
    return r;
}

bool LeaderboardReply::offline() const {
    // 0, 429 and 503 count as offline; 400 or 404 do not, because the server did answer and asking
    // again would not change it.
    return status == 0 || status == kHttpBusy || status >= kHttpServerError;
}

std::string LeaderboardReply::Say() const {
    if (!error.empty()) return error;
    if (status == 0) return "leaderboard offline: the server could not be reached";
    std::string why = HasString(body, "error") ? body["error"].get<std::string>() : "no reason given";
    if (status == kHttpBusy) return "the leaderboard server is busy (" + why + ")";
    return "the leaderboard server answered " + std::to_string(status) + " (" + why + ")";
}

// `token` is written only on success, so a failed attempt leaves the caller's earlier token as it
// was.
bool LeaderboardReply::ReadSession(std::string& token, SessionAnswer& a) const {
    a.offline = offline();
    if (status != kHttpOk || !HasString(body, "token") || !body.contains("playerId") ||
        !body["playerId"].is_number_integer()) {
        // A 200 without a usable token or id gets its own words, since `Say` would only report
        // that the server answered 200.
        a.error = status == kHttpOk ? "the leaderboard server gave no session" : Say();
        return false;
    }
    a.ok = true;
    token = body["token"].get<std::string>();
    a.playerId = body["playerId"].get<int64_t>();
    return true;
}

NameAnswer LeaderboardReply::ReadName(const std::string& asked) const {
    NameAnswer a;
    a.ok = status == kHttpOk;
    a.offline = offline();
    if (a.ok)
        a.name = HasString(body, "name") ? body["name"].get<std::string>() : asked;
    else
        a.error = Say();
    return a;
}

// The result tells whether the submission is settled, not whether it was taken: a 400 returns true
// with `ok` false, while a 503 returns false so the caller can hold on to the score.
bool LeaderboardReply::ReadSubmit(SubmitAnswer& a) const {
    a.offline = offline();
    if (status == kHttpOk && body.is_object()) {
        a.ok = true;
        a.accepted = body.value("accepted", false);
        a.duplicate = body.value("duplicate", false);
        a.best = body.value("best", int64_t(0));
        a.rank = body.value("rank", int32_t(0));
        return true;
    }
    a.error = Say();
    return !a.offline;
}

ScoreListAnswer LeaderboardReply::ReadScores() const {
    ScoreListAnswer a;
    a.offline = offline();
    // Points into `body` instead of copying the list. The `contains` test has to come first
    // because a const JSON object must not be indexed with a missing key.
    const Json* list =
        status == kHttpOk && body.is_object() && body.contains("entries") ? &body["entries"] : nullptr;
    if (!list || !list->is_array()) {
        a.error = status == kHttpOk ? "the leaderboard server sent no list" : Say();
        return a;
    }
    a.ok = true;
    for (const Json& j : *list) {
        // Elements that are not objects are dropped, so `entries` can be shorter than the server's
        // list.
        if (!j.is_object()) continue;
        LeaderboardEntry e;
        e.rank = j.value("rank", int32_t(0));
        e.score = j.value("score", int64_t(0));
        e.playerId = j.value("playerId", int64_t(0));
        if (HasString(j, "name")) e.name = j["name"].get<std::string>();
        a.entries.push_back(std::move(e));
    }
    return a;
}

// A 404 is a good answer here: `ok` is true and `ranked` stays false, which callers must check
// before using the rank.
RankAnswer LeaderboardReply::ReadRank() const {
    RankAnswer a;
    a.offline = offline();
    if (status == kHttpOk && body.is_object()) {
        a.ok = a.ranked = true;
        a.rank = body.value("rank", int32_t(0));
        a.score = body.value("score", int64_t(0));
    } else if (status == kHttpNotFound) {
        a.ok = true; // no score on the board yet
    } else {
        a.error = Say();
    }
    return a;
}

void ReportResentScore(Engine& engine, const std::string& board, int64_t score, const SubmitAnswer& a) {
    if (a.ok)
        Log::Info("Leaderboard: a kept score of %lld was sent", static_cast<long long>(score));
    else
        Log::Warn("Leaderboard: a kept score of %lld was refused: %s", static_cast<long long>(score),
                  a.error.c_str());
    Trace& t = engine.trace;
    if (!t.on()) return;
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

} // namespace sl
