/*
 * Answers leaderboard requests from a LeaderboardStore: sessions, names, scores, top lists and a
 * player's own standing. Handle wraps Dispatch, which applies the address limit, looks up the
 * session by its token's hash where a route needs one, and passes the request on; exceptions
 * become 503 or 500 answers. FromMemory can answer the default top list without the store. Cached
 * lists are shared under topMutex_ and dropped after a name or score is written, while
 * topGeneration_ stops a read that overlapped such a write from being cached.
 */
#include "server/LeaderboardApi.h"

#include "online/LeaderboardWire.h"
#include "server/Secrets.h"
#include "server/ServerLog.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

namespace sl::server {
namespace {

using nlohmann::json;
using Wire = LeaderboardWire;

// The limits below are inclusive, and several are repeated as numbers in the error texts, so a
// change here needs the matching message changed too.
constexpr size_t secretMinChars = 16;
constexpr size_t secretMaxChars = 128;
constexpr size_t boardMaxChars = 32;
constexpr size_t runIdMinChars = 8;
constexpr size_t runIdMaxChars = 64;
constexpr size_t tokenMaxChars = Wire::kMaxTokenChars;
// Also the length of a cached list. FromMemory compares the query with the literal "15", which has
// to stay equal to this.
constexpr int topDefaultCount = 15;
constexpr int topMaxCount = 100;
// Far past any run, and well inside every integer type on the way.
constexpr int64_t scoreMax = Wire::kMaxScore;
// Expired sessions are swept once every this many new ones, by whichever instance reaches it.
constexpr uint64_t sessionsPerPurge = 4096;
// Top lists past this many boards are all dropped at once, so made-up board names cannot fill memory.
constexpr size_t topListsMax = 1024;
constexpr int64_t secondsPerHour = 3600;

// Used for cache ages only, since it doesn't jump when the wall clock is set. Its values can't be
// compared with those of Now().
int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Whom the new-player quota counts: an IPv4 address, or the /64 of an IPv6 one (a home or a phone
// is handed a whole /64, so single IPv6 addresses would be free to change).
std::string QuotaKey(std::string_view address) {
    std::string text(address);
    in6_addr v6{};
    // Text that doesn't parse as IPv6, such as a plain IPv4 address, is its own key.
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return text;
    static constexpr unsigned char v4Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    char out[INET6_ADDRSTRLEN] = {};
    // An IPv4 client reaching an IPv6 socket appears as ::ffff:a.b.c.d. It is turned back into
    // a.b.c.d so that it shares one quota with the plain form; otherwise the /64 rule below would
    // put all such clients under a single key.
    if (std::equal(v4Mapped, v4Mapped + 12, v6.s6_addr)) {
        inet_ntop(AF_INET, v6.s6_addr + 12, out, sizeof out);
        return out;
    }
    // Clearing the last 8 of the 16 bytes leaves the /64 prefix, so two addresses that differ only
    // in that half give the same key.
    std::fill(v6.s6_addr + 8, v6.s6_addr + 16, 0);
    inet_ntop(AF_INET6, &v6, out, sizeof out);
    return std::string(out) + "/64";
}

bool ValidBoard(std::string_view b) {
    if (b.empty() || b.size() > boardMaxChars) return false;
    for (char c : b)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_'))
            return false;
    return true;
}

bool ValidRunId(std::string_view r) {
    if (r.size() < runIdMinChars || r.size() > runIdMaxChars) return false;
    // Bytes of 0x80 and above fail whether char is signed or not: they are either negative, so
    // below 0x21, or above 0x7E.
    for (char c : r)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

// The token of an "Authorization: Bearer <token>" header, or empty.
std::string_view BearerToken(std::string_view header) {
    // Kept in lower case because only the header's letters are lowered before comparing, so
    // "BEARER abc" matches too. The result is a view into the header and must not outlive it.
    constexpr std::string_view scheme = "bearer ";
    if (header.size() <= scheme.size()) return {};
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i]) return {};
    std::string_view token = header.substr(scheme.size());
    while (!token.empty() && token.front() == ' ')
        token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ')
        token.remove_suffix(1);
    // An overlong token counts as missing, so it is neither hashed nor looked up.
    if (token.size() > tokenMaxChars) return {};
    return token;
}

// Replacing bad UTF-8 rather than throwing keeps an answer possible whatever a database hands back.
ApiResponse Ok(const json& body) {
    ApiResponse answer;
    answer.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return answer;
}

// The body as a JSON object, or the 400 answer that says what is wrong with it.
std::optional<json> ParseObject(std::string_view body, ApiResponse& error) {
    // With exceptions turned off, a syntax error gives a discarded value instead of throwing,
    // which Handle would have reported as a 500.
    json parsed = json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded()) {
        error = LeaderboardApi::Error(400, "the body is not valid JSON");
        return std::nullopt;
    }
    if (!parsed.is_object()) {
        error = LeaderboardApi::Error(400, "the body must be a JSON object");
        return std::nullopt;
    }
    return parsed;
}

// Starting from json::array() makes an empty board come out as an empty list rather than null.
json TopJson(const std::vector<BoardEntry>& list) {
    json entries = json::array();
    for (const BoardEntry& e : list)
        entries.push_back(json{{Wire::kRank, e.rank},
                               {Wire::kPlayerId, e.playerId},
                               {Wire::kName, e.name},
                               {Wire::kScore, e.score}});
    return json{{Wire::kEntries, std::move(entries)}};
}

// Null stands for both a missing key and a value that isn't text. The pointer reaches into the
// object, so the caller has to keep the parsed body alive while using it.
const std::string* StringField(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

} // namespace

// The limiters are built from config_ because the config parameter has already been moved from.
// The hourly quota is converted to a per-second refill with the whole hour's number as its burst:
// 36 an hour refills 0.01 a second and allows 36 at once.
LeaderboardApi::LeaderboardApi(LeaderboardStore& store, ApiConfig config)
    : store_(store), config_(std::move(config)), byAddress_(config_.addressPerSecond, config_.addressBurst),
      byPlayer_(config_.playerPerSecond, config_.playerBurst),
      newPlayers_(config_.newPlayersPerHour / secondsPerHour, config_.newPlayersPerHour) {
    if (!config_.replayer) config_.replayer = std::make_shared<RunReplayer>(RunReplayer::Config{});
    if (!config_.clock)
        config_.clock = [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        };
}

// Wall-clock milliseconds unless the configuration supplies a clock. Session expiry is stored, so
// it needs a time that still means the same after a restart.
int64_t LeaderboardApi::Now() const {
    return config_.clock();
}

// A 429 suggests waiting one second; callers with a longer wait overwrite retryAfterSeconds
// afterwards.
ApiResponse LeaderboardApi::Error(int status, std::string_view message) {
    ApiResponse answer;
    answer.status = status;
    answer.body = json{{Wire::kError, message}}.dump();
    answer.retryAfterSeconds = status == 429 ? 1 : 0;
    return answer;
}

// The exception's text goes to the log only, and the client gets a fixed message. storeFailed lets
// the caller tell a store outage from other failures.
ApiResponse LeaderboardApi::Handle(const ApiRequest& request) {
    try {
        return Dispatch(request);
    } catch (const StoreError& e) {
        ServerLog::Warn("store: %s", e.what());
        ApiResponse answer = Error(503, "the leaderboard store is unavailable; try again later");
        answer.storeFailed = true;
        return answer;
    } catch (const std::exception& e) {
        ServerLog::Warn("request failed: %s", e.what());
        return Error(500, "internal error");
    }
}

// Returns nothing when the request has to go through Handle. The address limit is charged only
// when a list was found, so a request passed on is charged once, in Dispatch. The board name needs
// no check here, because only names that passed ValidBoard in Top are ever cached.
std::optional<ApiResponse> LeaderboardApi::FromMemory(const ApiRequest& request) {
    if (request.route != Route::Top || config_.topCacheMs <= 0) return std::nullopt;
    // Only the exact default has a ready-made body. A count of "015" falls through and is parsed
    // as 15 in Top.
    if (request.count && *request.count != "15") return std::nullopt;
    std::shared_ptr<const TopList> list;
    {
        std::lock_guard<std::mutex> lock(topMutex_);
        auto it = topLists_.find(request.board);
        if (it != topLists_.end()) {
            const TopList& kept = *it->second;
            const int64_t now = SteadyMs();
            // Run out: the first request reads the list again from the store, and the others are
            // answered from it meanwhile, so the store never sees a stampede of the same read.
            if (kept.expiresAtMs > now ||
                (kept.expiresAtMs + config_.topCacheMs > now && std::exchange(kept.refreshing, true)))
                list = it->second;
        }
    }
    if (!list) return std::nullopt;
    if (byAddress_.enabled() && !byAddress_.Allow(std::string(request.address), Now()))
        return Error(429, "too many requests");
    ApiResponse answer;
    answer.body = list->body;
    return answer;
}

// Health answers before any limit or store access. Session and Top need no token; whatever remains
// does, so an unknown route without a valid session gets 401 rather than 404.
ApiResponse LeaderboardApi::Dispatch(const ApiRequest& request) {
    if (request.route == Route::Health) return Ok(json{{"ok", true}});
    int64_t now = Now();
    if (!byAddress_.Allow(std::string(request.address), now)) return Error(429, "too many requests");
    if (request.route == Route::Session) return StartSession(request);
    if (request.route == Route::Top) return Top(request);

    std::string_view token = BearerToken(request.authorization);
    if (token.empty()) return Error(401, "a bearer token is needed; start a session first");
    std::optional<Session> session = store_.FindSession(Secrets::Sha256Hex(token), now);
    if (!session) return Error(401, "the session is unknown or has expired; start a new one");
    ApiResponse answer;
    if (!byPlayer_.Allow(std::to_string(session->playerId), now))
        answer = Error(429, "too many requests");
    else if (request.route == Route::Name)
        answer = SetName(request, *session);
    else if (request.route == Route::Scores)
        answer = SubmitScore(request, *session);
    else if (request.route == Route::Me)
        answer = Me(request, *session);
    else
        answer = Error(404, "not found");
    // Set on refusals too, so the caller knows which player an error answer belongs to.
    answer.playerId = session->playerId;
    return answer;
}

ApiResponse LeaderboardApi::StartSession(const ApiRequest& request) {
    ApiResponse error;
    std::optional<json> body = ParseObject(request.body, error);
    if (!body) return error;
    const std::string* secret = StringField(*body, Wire::kDeviceSecret);
    size_t chars = 0;
    if (!secret || !CountUtf8Chars(*secret, chars) || chars < secretMinChars || chars > secretMaxChars)
        return Error(400, "deviceSecret must be a text of 16 to 128 characters");

    int64_t now = Now();
    std::string token = Secrets::NewToken();
    int64_t expiresAt = now + config_.sessionLifetimeMs;
    // A token is taken first and given back if the device turned out to be known: one check, and
    // the quota cannot be outrun by many sessions started at once.
    std::string quotaKey = QuotaKey(request.address);
    bool mayCreate = newPlayers_.Allow(quotaKey, now);
    std::optional<StartedSession> started;
    try {
        // The store receives only hashes of the secret and the token. The token itself leaves
        // once, in the answer below.
        started = store_.StartSession(Secrets::Sha256Hex(*secret), Secrets::Sha256Hex(token), now, expiresAt,
                                      mayCreate);
    } catch (...) {
        if (mayCreate) newPlayers_.Refund(quotaKey);
        throw;
    }
    // No session means the device was new and the quota didn't allow creating a player.
    if (!started) {
        ApiResponse refused = Error(429, "too many new players from this address; try again later");
        // Roughly the time for one place to free up: at 20 new players an hour, 3600 / 20 = 180
        // seconds. The floor of 1.0 avoids dividing by zero and caps the wait at an hour.
        refused.retryAfterSeconds =
            static_cast<int>(std::ceil(secondsPerHour / std::max(config_.newPlayersPerHour, 1.0)));
        return refused;
    }
    if (mayCreate && !started->created) newPlayers_.Refund(quotaKey);
    int64_t playerId = started->playerId;
    if (++sessionsStarted_ % sessionsPerPurge == 0) store_.PurgeExpiredSessions(now);
    ApiResponse answer =
        Ok(json{{Wire::kPlayerId, playerId}, {Wire::kToken, token}, {Wire::kExpiresAt, expiresAt / 1000}});
    answer.playerId = playerId;
    return answer;
}

ApiResponse LeaderboardApi::SetName(const ApiRequest& request, const Session& session) {
    ApiResponse error;
    std::optional<json> body = ParseObject(request.body, error);
    if (!body) return error;
    const std::string* name = StringField(*body, Wire::kName);
    if (!name || !ValidPlayerName(*name))
        return Error(
            400, "name must be a text of 1 to 32 characters with no control or invisible format characters");
    // The write comes before the lists are cleared. The other way round, a read in between could
    // cache the old name under the new generation.
    store_.SetName(session.playerId, *name);
    {
        // Names are rare beside reads; every list is read again rather than searched for the player.
        std::lock_guard<std::mutex> lock(topMutex_);
        topLists_.clear();
        ++topGeneration_;
    }
    return Ok(json{{Wire::kPlayerId, session.playerId}, {Wire::kName, *name}});
}

ApiResponse LeaderboardApi::SubmitScore(const ApiRequest& request, const Session& session) {
    ApiResponse error;
    std::optional<json> body = ParseObject(request.body, error);
    if (!body) return error;
    const std::string* board = StringField(*body, Wire::kBoard);
    if (!board || !ValidBoard(*board)) return Error(400, "board must be 1 to 32 letters, digits, '-' or '_'");
    auto score = body->find(Wire::kScore);
    // Non-negative JSON integers are held as unsigned, so they are compared unsigned; converting
    // first could turn a huge value negative. Fractions, and numbers too large for 64 bits, are
    // parsed as floating point and fail the integer test.
    if (score == body->end() || !score->is_number_integer() ||
        (score->is_number_unsigned() ? score->get<uint64_t>() > static_cast<uint64_t>(scoreMax)
                                     : (score->get<int64_t>() < 0 || score->get<int64_t>() > scoreMax)))
        return Error(400, "score must be a whole number from 0 to 1000000000");
    const std::string* runId = StringField(*body, Wire::kRunId);
    if (!runId || !ValidRunId(*runId))
        return Error(400, "runId must be 8 to 64 printable characters, no spaces");

    ScoreSubmission s{*board, session.playerId, *runId, score->get<int64_t>(), Now()};
    if (auto record = body->find(LeaderboardWire::kRecord); record != body->end() && config_.replays) {
        // The run's own record bounds its distance: the replay must reach exactly the score claimed.
        if (!record->is_string()) return Error(400, "record must be a run record in base64");
        RunReplayer::Check check = config_.replayer->CheckRun(record->get<std::string>(), s.score);
        // The answer carries this server's simulation version so that the client can see which one
        // its record has to match.
        if (check.status == 409) {
            ApiResponse answer = Error(409, check.error);
            answer.body = json{{"error", check.error}, {"simulationVersion", kSimulationVersion}}.dump();
            return answer;
        }
        // Status 0 means the replay confirmed the score; any other value is used as the HTTP
        // status.
        if (check.status != 0) {
            ApiResponse answer = Error(check.status, check.error);
            if (check.status == 503) answer.retryAfterSeconds = 1;
            return answer;
        }
    } else if (config_.requireRecords) {
        return Error(422, "a run record is needed to rank a run");
    } else {
        // Without a replay, time limits the distance. With an allowance of 100 m and 50 m/s, 60
        // seconds allow 100 + 50 * 60 = 3100. The lower bound of 0 covers a clock that was set
        // back.
        double skiedSeconds = std::max<int64_t>(0, s.nowMs - session.earliestStartMs) / 1000.0;
        double reachable = config_.distanceAllowanceMeters + config_.maxSpeedMetersPerSecond * skiedSeconds;
        if (static_cast<double>(s.score) > reachable)
            return Error(422, "the score is farther than a run could have reached since the session began");
    }
    ScoreOutcome out = store_.SubmitScore(s);
    // Called after the store has the score, so a list read from now on includes it. A run that
    // isn't a new best leaves the board, and so the cache, as it was.
    if (out.newBest) ScoreChanged(s.board, out.best);
    ApiResponse answer = Ok(json{{Wire::kAccepted, !out.duplicate},
                                 {Wire::kDuplicate, out.duplicate},
                                 {Wire::kNewBest, out.newBest},
                                 {Wire::kBest, out.best},
                                 {Wire::kRank, out.rank}});
    answer.duplicate = out.duplicate;
    return answer;
}

ApiResponse LeaderboardApi::Top(const ApiRequest& request) {
    if (!ValidBoard(request.board)) return Error(400, "board must be 1 to 32 letters, digits, '-' or '_'");
    int count = topDefaultCount;
    if (request.count) {
        std::string_view c = *request.count;
        // Three digits at most, so the number cannot overflow whatever the query holds.
        bool digits = !c.empty() && c.size() <= 3;
        count = 0;
        for (size_t i = 0; digits && i < c.size(); ++i) {
            digits = c[i] >= '0' && c[i] <= '9';
            count = count * 10 + (c[i] - '0');
        }
        if (!digits || count < 1 || count > topMaxCount)
            return Error(400, "count must be a whole number from 1 to 100");
    }
    std::string board(request.board);
    // Shorter lists are cut from the cached 15, and a board with fewer entries than asked for
    // gives what it has. Counts from 16 to 100 go to the store each time.
    if (count <= topDefaultCount && config_.topCacheMs > 0) {
        std::shared_ptr<const TopList> list = CachedTop(board);
        ApiResponse answer;
        if (count == topDefaultCount) {
            answer.body = list->body;
            return answer;
        }
        std::vector<BoardEntry> first(
            list->entries.begin(), list->entries.begin() + std::min<ptrdiff_t>(list->entries.size(), count));
        return Ok(TopJson(first));
    }
    return Ok(TopJson(store_.Top(board, count)));
}

// Returns the kept list while it is fresh, otherwise reads a new one. The lock is released during
// the store read so that other boards aren't held up. Callers share an immutable list, which stays
// valid for them even after it is dropped from the map.
std::shared_ptr<const LeaderboardApi::TopList> LeaderboardApi::CachedTop(const std::string& board) {
    int64_t now = SteadyMs();
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(topMutex_);
        auto it = topLists_.find(board);
        if (it != topLists_.end() && it->second->expiresAtMs > now) return it->second;
        generation = topGeneration_;
    }
    auto fresh = std::make_shared<TopList>();
    fresh->expiresAtMs = now + config_.topCacheMs;
    fresh->entries = store_.Top(board, topDefaultCount);
    fresh->body = Ok(TopJson(fresh->entries)).body;
    std::lock_guard<std::mutex> lock(topMutex_);
    // If a name or score changed during the read, the list may already be out of date. It still
    // answers this request but isn't kept.
    if (generation == topGeneration_) {
        if (topLists_.size() >= topListsMax) topLists_.clear();
        topLists_[board] = fresh;
    }
    return fresh;
}

void LeaderboardApi::ScoreChanged(const std::string& board, int64_t best) {
    std::lock_guard<std::mutex> lock(topMutex_);
    // Raised even when the board has no cached list, because a read of it may be under way.
    ++topGeneration_;
    auto it = topLists_.find(board);
    if (it == topLists_.end()) return;
    const std::vector<BoardEntry>& e = it->second->entries;
    // With 15 entries ending at 900, a best of 850 can't appear and the list stays, while 900 or
    // more drops it. Ties count because the store decides their order. A list that isn't full has
    // room for any score.
    if (e.size() < static_cast<size_t>(topDefaultCount) || best >= e.back().score) topLists_.erase(it);
}

ApiResponse LeaderboardApi::Me(const ApiRequest& request, const Session& session) {
    if (!ValidBoard(request.board)) return Error(400, "board must be 1 to 32 letters, digits, '-' or '_'");
    std::optional<PlayerStanding> standing = store_.StandingOf(std::string(request.board), session.playerId);
    if (!standing) return Error(404, "no score yet");
    return Ok(json{{Wire::kRank, standing->rank}, {Wire::kScore, standing->score}});
}

} // namespace sl::server
