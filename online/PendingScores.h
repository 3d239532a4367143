#pragma once
// A run's score from the moment the run ends until the leaderboard holds it in its own file. It waits in
// the progress store under `pendingScore.<run id>`, written in the same commit as the run's best and gem
// total, so no kill can keep the gems and lose the score. The service is handed it at once, and at the
// next start when the game ended first; the key goes once the service holds the score. A score handed
// over twice counts once: the service and the server know it by its run id.
#include <cstdint>
#include <string>

namespace sl {

class LeaderboardService;
class Prefs;

class PendingScores {
  public:
    static constexpr const char* kKeyPrefix = "pendingScore.";
    // The run's record waits beside its score, so a run kept offline is sent with it.
    static constexpr const char* kRecordPrefix = "pendingRecord.";
    static std::string Key(const std::string& runId);
    static std::string RecordKey(const std::string& runId);
    // The record booked with a run's score, or empty.
    static std::string RecordOf(Prefs& prefs, const std::string& runId);
    // The end of a run that is scored: the best (when higher), the gem total and the score waiting to be
    // sent, in one durable commit.
    static void BookRunEnd(Prefs& prefs, int32_t score, int32_t gemTotal, const std::string& runId);
    // A score waiting on its own (its run's gems were booked before).
    static void Book(Prefs& prefs, int32_t score, const std::string& runId);
    // Hands every score an earlier session left waiting to the service; returns how many.
    static int TakeOver(Prefs& prefs, LeaderboardService& service, const std::string& board);
    static void Clear(Prefs& prefs, const std::string& runId);
};

} // namespace sl
