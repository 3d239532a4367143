#pragma once
// The online leaderboard as the game talks to it: start a guest session, set the player's name, submit
// a score, list a board's top scores, the player's own rank. Every answer is a callback run on the
// main loop (posted to the engine's service-callback phase), never inside the call: no request
// blocks a frame. Two implementations: EmbeddedLeaderboard (the default, offline, over a SQLite file
// in the data folder) and HttpLeaderboard (the project's server, `--leaderboard URL`).
#include "engine/core/Event.h"
#include "online/LeaderboardWire.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace sl {

struct LeaderboardAnswer {
    bool ok = false;
    std::string error;    // plain words, for the log
    bool offline = false; // the service could not be reached or did not answer in time
};

struct SessionAnswer : LeaderboardAnswer {
    int64_t playerId = 0;
};

struct NameAnswer : LeaderboardAnswer {
    std::string name;
};

struct SubmitAnswer : LeaderboardAnswer {
    bool accepted = false;  // the score counted (a resent run is not counted again)
    bool duplicate = false; // this run had been received before
    bool kept = false;      // not sent now: kept in the store and sent when the service answers again
    int64_t best = 0;
    int32_t rank = 0;
};

struct LeaderboardEntry {
    int32_t rank = 0;
    int64_t score = 0;
    int64_t playerId = 0;
    std::optional<std::string> name; // absent when the service gave none
};

struct ScoreListAnswer : LeaderboardAnswer {
    std::vector<LeaderboardEntry> entries; // in the service's order
};

struct RankAnswer : LeaderboardAnswer {
    bool ranked = false; // false: the player has no score on that board
    int32_t rank = 0;
    int64_t score = 0;
};

class LeaderboardService {
  public:
    virtual ~LeaderboardService() = default;
    virtual void StartGuestSession(std::function<void(const SessionAnswer&)> done) = 0;
    virtual void SetPlayerName(const std::string& name, std::function<void(const NameAnswer&)> done) = 0;
    // `memberId` is the stored player id; `runId` makes a resent run count once; `record` is the run's
    // record (base64), which the server replays to rank the run, empty when there is none.
    virtual void SubmitScore(const std::string& memberId, int64_t score, const std::string& board,
                             const std::string& runId, std::function<void(const SubmitAnswer&)> done,
                             const std::string& record = {}) = 0;
    virtual void GetScores(const std::string& board, int count,
                           std::function<void(const ScoreListAnswer&)> done) = 0;
    virtual void GetOwnRank(const std::string& board, std::function<void(const RankAnswer&)> done) = 0;

    // Raised on the main loop when the service has taken a score it could not be given at the run's
    // end (kept and sent later), so a board on screen can show it.
    Event<> keptScoreSent;
    // Raised on the main loop with a run's id once its score is in the service's own file, kept until
    // sent: the copy waiting in the progress store may go.
    Event<std::string> scoreKept;
};

// The operations a fault can be set on, in the order of LeaderboardConfig::faults.
enum class LeaderboardOp { Session, Name, Submit, List };
const char* LeaderboardOpName(LeaderboardOp op);
enum class LeaderboardFault { None, Fail, Never };

struct LeaderboardConfig {
    std::string url;     // the server's base address; empty for the embedded board
    std::string dataDir; // the folder of the leaderboard file; empty keeps it in memory
    std::array<LeaderboardFault, 4> faults{};
    // Applies one `OP=fail|never` rule; false with a message for a bad one.
    bool ApplyFault(std::string_view rule, std::string& error);
};

// Said in the log and on the board when the service cannot be reached.
inline constexpr const char* kLeaderboardOfflineText =
    "Leaderboard offline \u2014 scores are kept and sent later";

// The current engine's service, made with the installed configuration (the embedded board by default)
// on first use and kept in its persistent scene, so a play-scene reload keeps its session and queue.
LeaderboardService& CurrentLeaderboard();
// Sets the configuration the current engine's service is made with (replacing one already made).
void InstallLeaderboard(const LeaderboardConfig& config);
// Builds a service for a configuration, with the faults and the trace around it.
std::unique_ptr<LeaderboardService> MakeLeaderboard(const LeaderboardConfig& config);

// The leaderboard's own file in the data folder: the embedded board, the device secret, the queue of
// scores not yet sent. It is apart from the progress store, whose values are traced; the store keeps only
// an untraced copy of the device secret. A damaged file is set aside as
// `leaderboard.db.corrupt-<n>` (as the progress store does) and made anew, keeping what can still be read
// of it (the device secret, the scores kept to send); a file another program holds is used as it is.
sqlite3* OpenLeaderboardFile(const std::string& dataDir);
// The device's secret, made once (random, 32 hex digits) and kept in the leaderboard file. With `copy`,
// also kept in the progress store (never traced), and taken back from there into a leaderboard file made
// anew, so a damaged file does not make the device a new player on the server.
class Prefs;
std::string DeviceSecret(sqlite3* db, Prefs* copy = nullptr);
// A fresh random id for one run's submission, so a resend counts once.
std::string NewRunId();

} // namespace sl
