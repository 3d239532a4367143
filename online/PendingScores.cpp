/*
 * Keeps a finished run's score in Prefs, with the run's record when there is one, until the
 * leaderboard service has settled it. BookRunEnd and Book write the entries, TakeOver finds those
 * left over by listing the score prefix and submits them, and Clear deletes a run's pair. The run
 * id is the suffix of both keys, so booking, submission and clearing must use the same one.
 */
#include "online/PendingScores.h"

#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "game/ProgressKeys.h"
#include "game/RunRecorder.h"
#include "online/LeaderBoard.h"
#include "online/LeaderboardService.h"

namespace sl {

namespace {
constexpr const char* kHighScoreKey = progress::kBestKey;
constexpr const char* kGemsKey = progress::kGemsKey;
} // namespace

std::string PendingScores::Key(const std::string& runId) {
    return kKeyPrefix + runId;
}

std::string PendingScores::RecordKey(const std::string& runId) {
    return kRecordPrefix + runId;
}

std::string PendingScores::RecordOf(Prefs& prefs, const std::string& runId) {
    return prefs.HasKey(RecordKey(runId)) ? prefs.GetString(RecordKey(runId)) : std::string();
}

namespace {
// The session's record as the run ends, booked with its score (in the same commit).
void AddRecord(std::vector<std::pair<std::string, Prefs::Value>>& values, const std::string& runId) {
    // Without a recorder, or with an empty snapshot, no record key is written and the score is
    // booked alone.
    if (const RunRecorder* r = RunRecorder::Current()) {
        std::string record = r->SnapshotText();
        if (!record.empty()) values.emplace_back(PendingScores::RecordKey(runId), std::move(record));
    }
}
} // namespace

void PendingScores::BookRunEnd(Prefs& prefs, int32_t score, int32_t gemTotal, const std::string& runId) {
    prefs.KeepOutOfTrace(kKeyPrefix);
    prefs.KeepOutOfTrace(kRecordPrefix);
    std::vector<std::pair<std::string, Prefs::Value>> values;
    // With a stored best of 500, a run of 500 leaves the key alone and 501 replaces it.
    if (score > prefs.GetInt(kHighScoreKey)) values.emplace_back(kHighScoreKey, score);
    values.emplace_back(kGemsKey, gemTotal);
    values.emplace_back(Key(runId), score);
    AddRecord(values, runId);
    prefs.SetTogether(values, true);
    prefs.Save();
}

void PendingScores::Book(Prefs& prefs, int32_t score, const std::string& runId) {
    prefs.KeepOutOfTrace(kKeyPrefix);
    prefs.KeepOutOfTrace(kRecordPrefix);
    std::vector<std::pair<std::string, Prefs::Value>> values;
    values.emplace_back(Key(runId), score);
    AddRecord(values, runId);
    prefs.SetTogether(values, true);
}

int PendingScores::TakeOver(Prefs& prefs, LeaderboardService& service, const std::string& board) {
    prefs.KeepOutOfTrace(kKeyPrefix);
    const std::string memberId = prefs.GetString(LeaderBoard::kPlayerIdKey);
    int n = 0;
    for (const std::string& key : prefs.Keys(kKeyPrefix)) {
        const std::string runId = key.substr(std::string_view(kKeyPrefix).size());
        // A key that is nothing but the prefix names no run, so a resend could not be recognised;
        // it is deleted unsent.
        if (runId.empty()) {
            prefs.DeleteKey(key);
            continue;
        }
        ++n;
        // The callback runs later on the main loop, so the store must outlive the answers still
        // due.
        Prefs* p = &prefs;
        // A score refused and not kept is cleared too, or it would be submitted again at the next
        // start.
        service.SubmitScore(
            memberId, prefs.GetInt(key), board, runId,
            [p, runId](const SubmitAnswer& a) {
                // A score the service keeps goes from the store once it says it is in its file (scoreKept).
                if (a.ok || !a.kept) Clear(*p, runId);
            },
            RecordOf(prefs, runId));
    }
    if (n > 0) Log::Info("Leaderboard: %d score(s) of runs an earlier session ended are sent now", n);
    return n;
}

void PendingScores::Clear(Prefs& prefs, const std::string& runId) {
    prefs.KeepOutOfTrace(kKeyPrefix);
    prefs.KeepOutOfTrace(kRecordPrefix);
    if (prefs.HasKey(Key(runId))) prefs.DeleteKey(Key(runId));
    if (prefs.HasKey(RecordKey(runId))) prefs.DeleteKey(RecordKey(runId));
}

} // namespace sl
