#pragma once
// The leaderboard's wire protocol, one copy for both sides: the game's clients (HttpLeaderboard on the
// desktop, FetchLeaderboard in the browser) and the leaderboard server build from it, so a route, a
// JSON field, a limit or the name rule cannot drift apart between them. The board kept on this device
// takes names by the same rule.
//
// Requests and answers (JSON bodies; "bearer" requests carry the session's token):
//   POST /v1/session  {deviceSecret}                 -> {playerId, token, expiresAt}
//   POST /v1/name     {name}, bearer                 -> {playerId, name}
//   POST /v1/scores   {board, score, runId}, bearer  -> {accepted, duplicate, newBest, best, rank}
//   GET  /v1/boards/B/top?count=N                    -> {entries: [{rank, playerId, name, score}]}
//   GET  /v1/boards/B/me, bearer                     -> {rank, score}; 404: no score on B yet
// A refusal answers {error} with plain words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sl {

struct LeaderboardWire {
    // --- routes ---
    static constexpr const char* kSessionPath = "/v1/session";
    static constexpr const char* kNamePath = "/v1/name";
    static constexpr const char* kScoresPath = "/v1/scores";
    // A board's own routes: kBoardsPrefix, the board, '/', then kTopRoute or kMeRoute.
    static constexpr const char* kBoardsPrefix = "/v1/boards/";
    static constexpr const char* kTopRoute = "top";
    static constexpr const char* kMeRoute = "me";
    static constexpr const char* kCountQuery = "count"; // of the top list
    // The board's routes as the server's logs and counters name them, whatever the board.
    static constexpr const char* kTopPattern = "/v1/boards/{board}/top";
    static constexpr const char* kMePattern = "/v1/boards/{board}/me";
    static std::string TopPath(std::string_view board, int count);
    static std::string MePath(std::string_view board);

    // --- JSON fields ---
    static constexpr const char* kDeviceSecret = "deviceSecret";
    static constexpr const char* kPlayerId = "playerId";
    static constexpr const char* kToken = "token";
    static constexpr const char* kExpiresAt = "expiresAt"; // Unix seconds
    static constexpr const char* kName = "name";
    static constexpr const char* kBoard = "board";
    static constexpr const char* kScore = "score";
    static constexpr const char* kRunId = "runId";
    static constexpr const char* kRecord = "record"; // the run's record, for the server to replay
    static constexpr const char* kAccepted = "accepted";
    static constexpr const char* kDuplicate = "duplicate";
    static constexpr const char* kNewBest = "newBest";
    static constexpr const char* kBest = "best";
    static constexpr const char* kRank = "rank";
    static constexpr const char* kEntries = "entries";
    static constexpr const char* kError = "error";

    // --- limits both sides hold ---
    static constexpr int64_t kMaxScore = 1000000000; // meters: far past any run
    static constexpr size_t kMaxTokenChars = 256;
};

// --- the rule for a player's display name ---
// 1 to 32 characters of valid UTF-8, none of them a control character or a line or paragraph
// separator, which would break the board's columns, nor an invisible format character that would
// disguise the name.
inline constexpr size_t kMaxPlayerNameChars = 32;
// The game's words for a name the rule refuses.
inline constexpr const char* kPlayerNameRule = "a name is 1 to 32 characters without control characters";

// The number of code points of valid UTF-8 (shortest forms only, no surrogates, nothing past
// U+10FFFF); false for anything else.
bool CountUtf8Chars(std::string_view text, size_t& count);
bool ValidPlayerName(std::string_view name);

} // namespace sl
