/*
 * Turns the leaderboard server's raw HTTP answers into the checked answers the game uses. Of keeps
 * the status and the parsed JSON, Failed keeps an error text instead, and the Read method that
 * fits the request then takes the fields out. Each Read method sets offline from the status and
 * body, checks the fields through Fields, and reports success only when the whole read went well;
 * otherwise the answer's error says why. ReadSubmit also decides whether a score is settled or
 * must be sent again, and ReportResentScore logs what became of a resent one.
 */
#include "online/LeaderboardReply.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "online/LeaderboardWire.h"

#include <algorithm>
#include <cstdint>

namespace sl {

namespace {
using Json = nlohmann::json;
using Wire = LeaderboardWire;

constexpr int kHttpOk = 200;
constexpr int kHttpRedirects = 300; // 300..399: an address that sends the game elsewhere
constexpr int kHttpBadRequest = 400;
constexpr int kHttpNotFound = 404;
constexpr int kHttpTimeout = 408;
constexpr int kHttpConflict = 409; // a run of another simulation than the server replays
constexpr int kHttpTooLarge = 413; // a body (a long session's record) past the server's limit
constexpr int kHttpUnprocessable = 422;
constexpr int kHttpBusy = 429;
constexpr int kHttpServerError = 500;

// Reads the fields of one object of an answer; the first field that is missing or wrong is named in
// `why`, and every later read fails too, so a reader checks once at the end. `what` names the object
// in those words ("entry 3"); empty for the answer itself.
class Fields {
  public:
    // Keeps references to the object and to `why`, so both must outlive the reads. A body that is
    // no object fails here, which makes each read that follows a no-op.
    Fields(const Json& object, std::string& why, std::string what = "") : o_(object), why_(why) {
        prefix_ = what.empty() ? "" : what + "'s ";
        if (!o_.is_object())
            Fail((what.empty() ? std::string("the answer") : what) + " is not a JSON object");
    }

    // A whole number from lo to hi. Absent: `out` unchanged, and a failure only when required.
    Fields& Int(const char* key, int64_t lo, int64_t hi, int64_t& out, bool required = true) {
        const Json* v = Find(key, required);
        if (!v) return *this;
        bool inRange = false;
        int64_t value = 0;
        // The unsigned case comes first because is_number_integer is true for unsigned numbers
        // too. Read as signed, 18446744073709551615 would turn into -1, so it is compared with
        // `hi` before the cast. A number such as 3.0 is a float to the parser and fails both
        // tests.
        if (v->is_number_unsigned()) {
            const uint64_t u = v->get<uint64_t>();
            inRange = hi >= 0 && u <= static_cast<uint64_t>(hi);
            value = inRange ? static_cast<int64_t>(u) : 0;
            inRange = inRange && value >= lo;
        } else if (v->is_number_integer()) {
            value = v->get<int64_t>();
            inRange = value >= lo && value <= hi;
        }
        if (!inRange)
            return Fail(prefix_ + key + " is not a whole number from " + std::to_string(lo) + " to " +
                        std::to_string(hi));
        out = value;
        return *this;
    }
    // The bounds are narrowed to what 32 bits hold, so the cast cannot lose anything. `wide`
    // starts as `out`, which leaves an absent optional field at its old value.
    Fields& Int32(const char* key, int64_t lo, int64_t hi, int32_t& out, bool required = true) {
        int64_t wide = out;
        Int(key, std::max<int64_t>(lo, INT32_MIN), std::min<int64_t>(hi, INT32_MAX), wide, required);
        if (why_.empty()) out = static_cast<int32_t>(wide);
        return *this;
    }
    Fields& Bool(const char* key, bool& out, bool required = true) {
        const Json* v = Find(key, required);
        if (!v) return *this;
        if (!v->is_boolean()) return Fail(prefix_ + key + " is not true or false");
        out = v->get<bool>();
        return *this;
    }
    // A text; null reads as absent.
    Fields& Text(const char* key, std::optional<std::string>& out, bool required = true) {
        const Json* v = Find(key, required);
        if (!v) return *this;
        if (!v->is_string()) return Fail(prefix_ + key + " is not a text");
        out = v->get<std::string>();
        return *this;
    }

  private:
    // Null means there is nothing to read: an earlier failure, a missing required field (named in
    // `why_`), or an absent optional one. The callers return at once on it and leave their output
    // alone.
    const Json* Find(const char* key, bool required) {
        if (!why_.empty()) return nullptr;
        auto it = o_.find(key);
        if (it == o_.end() || it->is_null()) {
            if (required) Fail(prefix_ + key + " is missing");
            return nullptr;
        }
        return &*it;
    }
    Fields& Fail(std::string why) {
        if (why_.empty()) why_ = std::move(why);
        return *this;
    }
    const Json& o_;
    std::string& why_;
    std::string prefix_;
};

// Printable ASCII without spaces: a token goes into a request header as it is.
bool ValidToken(const std::string& t) {
    if (t.empty() || t.size() > LeaderboardReply::kMaxTokenChars) return false;
    // A space or line break would end the token early or start another header. Bytes from 0x80 up
    // fail as well, whether char is signed (negative, below the first bound) or unsigned (above
    // the second).
    return std::all_of(t.begin(), t.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// The server's words made fit for one log line: control characters become spaces, a long text is cut,
// and bytes that are not UTF-8 are not passed on at all.
std::string OneLine(const std::string& text) {
    size_t chars = 0;
    // Called for its verdict on the encoding; the count itself is not used. The loop below relies
    // on whole, well-formed characters.
    if (!CountUtf8Chars(text, chars)) return "a reason that is not readable text";
    std::string out;
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Continuation bytes (10xxxxxx) are not counted, so the cut falls on the first byte of a
        // character and never inside one. A text of exactly kMaxReasonChars characters gets no
        // ellipsis.
        if ((c & 0xC0) != 0x80 && kept++ == LeaderboardReply::kMaxReasonChars) {
            out += "\u2026";
            break;
        }
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            out += ' '; // U+0080..U+009F, the second set of control characters
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Unreadable(const std::string& why) {
    return "the leaderboard server's answer could not be read (" + why + ")";
}

} // namespace

// Parses without exceptions. Text that is not JSON becomes a null body, so the is_object checks
// below cover an HTML page and an empty answer alike.
LeaderboardReply LeaderboardReply::Of(int status, const std::string& body) {
    LeaderboardReply r;
    r.status = status;
    r.body = Json::parse(body, nullptr, false);
    if (r.body.is_discarded()) r.body = Json();
    return r;
}

LeaderboardReply LeaderboardReply::Failed(std::string error) {
    LeaderboardReply r;
    r.error = std::move(error);
    return r;
}

// An object with a text under kError marks a refusal as the server's own, unlike an error page
// from something in between.
bool LeaderboardReply::protocolError() const {
    if (!body.is_object()) return false;
    auto it = body.find(Wire::kError);
    return it != body.end() && it->is_string();
}

// True when trying again later may help: no answer, a redirect, 408, 429, 500 and up, or a body
// that is no JSON object, even with status 200. A 404 with a JSON object is not offline.
bool LeaderboardReply::offline() const {
    return status == 0 || (status >= kHttpRedirects && status < kHttpBadRequest) || status == kHttpTimeout ||
           status == kHttpBusy || status >= kHttpServerError || !body.is_object();
}

std::string LeaderboardReply::Say() const {
    if (!error.empty()) return error;
    if (status == 0) return "leaderboard offline: the server could not be reached";
    if (!body.is_object())
        return "the leaderboard address answered " + std::to_string(status) +
               " with something other than the leaderboard server's words";
    // The type was checked by protocolError, so get cannot throw here.
    std::string why =
        protocolError() ? OneLine(body.find(Wire::kError)->get<std::string>()) : "no reason given";
    if (status == kHttpBusy) return "the leaderboard server is busy (" + why + ")";
    return "the leaderboard server answered " + std::to_string(status) + " (" + why + ")";
}

// `token` and the player id are written only after both fields passed, so a bad answer leaves the
// caller's token as it was.
bool LeaderboardReply::ReadSession(std::string& token, SessionAnswer& a) const {
    a.offline = offline();
    if (status != kHttpOk || !body.is_object()) {
        a.error = Say();
        return false;
    }
    std::string why;
    std::optional<std::string> t;
    int64_t id = 0;
    Fields(body, why).Int(Wire::kPlayerId, 1, kMaxPlayerId, id).Text(Wire::kToken, t);
    // An empty `why` proves that `t` holds a value, since the field is required; the order of this
    // test matters.
    if (why.empty() && !ValidToken(*t)) why = "the token is not 1 to 256 printable characters";
    if (!why.empty()) {
        a.error = Unreadable(why);
        return false;
    }
    a.ok = true;
    token = *t;
    a.playerId = id;
    return true;
}

NameAnswer LeaderboardReply::ReadName(const std::string& asked) const {
    NameAnswer a;
    a.offline = offline();
    if (status != kHttpOk || !body.is_object()) {
        a.error = Say();
        return a;
    }
    std::string why;
    std::optional<std::string> name;
    Fields(body, why).Text(Wire::kName, name, false);
    if (why.empty() && name && !ValidPlayerName(*name)) why = "the name kept breaks the name rule";
    if (!why.empty()) {
        a.error = Unreadable(why);
        return a;
    }
    a.ok = true;
    // An answer without a name means the one asked for stands; a server that kept a different one
    // names it.
    a.name = name ? *name : asked;
    return a;
}

// Taken means the server gave a readable verdict, even when `accepted` is false. Refused is final
// too, and Keep asks for another try.
LeaderboardReply::Fate LeaderboardReply::ReadSubmit(SubmitAnswer& a) const {
    a.offline = offline();
    if (status == kHttpOk && body.is_object()) {
        std::string why;
        bool accepted = false, duplicate = false;
        int64_t best = 0;
        int32_t rank = 0;
        // Only `accepted` is required. The locals keep a half-read answer out of `a`.
        Fields(body, why)
            .Bool(Wire::kAccepted, accepted)
            .Bool(Wire::kDuplicate, duplicate, false)
            .Int(Wire::kBest, 0, kMaxScore, best, false)
            .Int32(Wire::kRank, 1, kMaxRank, rank, false);
        if (why.empty()) {
            a.ok = true;
            a.accepted = accepted;
            a.duplicate = duplicate;
            a.best = best;
            a.rank = rank;
            return Fate::Taken;
        }
        // Whatever answered did not say it took the score: it is sent again later.
        a.error = Unreadable(why);
        // offline() is false for a 200 with a JSON object, so the flag is set by hand to go with
        // Keep.
        a.offline = true;
        return Fate::Keep;
    }
    a.error = Say();
    // Only the server's own refusal of the request itself is final; the same answer would come again.
    const bool refusal = status == kHttpBadRequest || status == kHttpConflict || status == kHttpTooLarge ||
                         status == kHttpUnprocessable;
    // A 413 page from a proxy has no error text of the protocol, so the score is kept rather than
    // dropped.
    if (refusal && protocolError()) return Fate::Refused;
    a.offline = true;
    return Fate::Keep;
}

ScoreListAnswer LeaderboardReply::ReadScores(int asked) const {
    ScoreListAnswer a;
    a.offline = offline();
    if (status != kHttpOk || !body.is_object()) {
        a.error = Say();
        return a;
    }
    auto list = body.find(Wire::kEntries);
    if (list == body.end() || !list->is_array()) {
        a.error = Unreadable("entries is not a list");
        return a;
    }
    // A negative `asked` is raised to 0 before the cast, which would otherwise make it huge. With
    // 15 asked and 20 sent, the last 5 are neither read nor checked.
    const size_t keep = std::min(list->size(), static_cast<size_t>(std::max(asked, 0)));
    a.entries.reserve(keep);
    std::string why;
    for (size_t i = 0; i < keep && why.empty(); ++i) {
        LeaderboardEntry e;
        std::optional<std::string> name;
        // Entries are named from 1 in the error text, so index 2 gives "entry 3's score is
        // missing". The first bad entry ends the loop.
        Fields(list->at(i), why, "entry " + std::to_string(i + 1))
            .Int32(Wire::kRank, 1, kMaxRank, e.rank)
            .Int(Wire::kScore, 0, kMaxScore, e.score)
            .Int(Wire::kPlayerId, 1, kMaxPlayerId, e.playerId)
            .Text(Wire::kName, name, false);
        // A name against the rule is not shown: the board shows the player's id in its place.
        if (name) e.name = ValidPlayerName(*name) ? std::move(*name) : std::string();
        a.entries.push_back(std::move(e));
    }
    if (!why.empty()) {
        // One bad entry fails the whole list; the entries read before it are not handed on.
        a.entries.clear();
        a.error = Unreadable(why);
        return a;
    }
    a.ok = true;
    return a;
}

RankAnswer LeaderboardReply::ReadRank() const {
    RankAnswer a;
    a.offline = offline();
    // Needs the server's own error text: a bare 404, as from a wrong address, falls through to the
    // failure below. `ranked` is not set here, so OwnRankText gives an empty line.
    if (status == kHttpNotFound && protocolError()) {
        a.ok = true; // no score on the board yet
        return a;
    }
    if (status != kHttpOk || !body.is_object()) {
        a.error = Say();
        return a;
    }
    std::string why;
    int32_t rank = 0;
    int64_t score = 0;
    Fields(body, why).Int32(Wire::kRank, 1, kMaxRank, rank).Int(Wire::kScore, 0, kMaxScore, score);
    if (!why.empty()) {
        a.error = Unreadable(why);
        return a;
    }
    a.ok = a.ranked = true;
    a.rank = rank;
    a.score = score;
    return a;
}

// The log line is written each time, the trace line only while tracing is on. An answer that is
// not ok is worded as a refusal, so this suits settled scores, not ones kept for another try.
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
