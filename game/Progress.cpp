/*
 * Keeps progress in the store and books the end of a run in steps that may be called repeatedly.
 * RunStarted clears the three per-run flags, BookRunEnd keeps the results, and Score hands the
 * distance to RunScored. BookRunEnd has to come before Score for the waiting score to share a
 * commit with the gems: it leaves the id and distance in runId_ and runScore_, which Score then
 * takes. Without a store, reads give zero and writes do nothing.
 */
#include "game/Progress.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "game/GameManager.h"
#include "game/ProgressKeys.h"
#include "online/LeaderboardService.h"
#include "online/PendingScores.h"

#include <utility>

namespace sl {

thread_local Event<int32_t, const std::string&> Progress::RunScored;

int32_t Progress::StoredBest(Engine& e) {
    return e.hasPrefs() ? e.prefs().GetInt(progress::kBestKey) : 0;
}

int32_t Progress::StoredGems(Engine& e) {
    if (!e.hasPrefs()) return 0;
    const int32_t stored = e.prefs().GetInt(progress::kGemsKey);
    if (stored >= 0) return stored;
    Log::Warn("The stored gem total is negative (%d); it is read as 0.", stored);
    return 0;
}

void Progress::KeepBest(Engine& e, int32_t meters) {
    if (!e.hasPrefs()) return;
    if (meters > e.prefs().GetInt(progress::kBestKey)) e.prefs().SetInt(progress::kBestKey, meters);
}

void Progress::KeepGems(Engine& e, int32_t total) {
    if (!e.hasPrefs()) return;
    e.prefs().SetInt(progress::kGemsKey, ClampGemTotal(total), true);
    e.prefs().Save();
}

int32_t Progress::AddRewardGems(Engine& e) {
    // The sum is made in 64 bits because a full total would overflow 32: 2147483600 + 100 becomes
    // 2147483647 after the clamp.
    const int32_t total = ClampGemTotal(int64_t(StoredGems(e)) + kRewardGems);
    if (e.hasPrefs()) e.prefs().SetInt(progress::kGemsKey, total, true);
    return total;
}

bool Progress::InterstitialDue(Engine& e) {
    if (!e.hasPrefs()) return false;
    const Prefs& p = e.prefs();
    return p.HasKey(progress::kGameOversKey) &&
           p.GetInt(progress::kGameOversKey) >= kInterstitialAfterGameOvers;
}

void Progress::ResetGameOvers(Engine& e) {
    if (e.hasPrefs()) e.prefs().SetInt(progress::kGameOversKey, 0);
}

bool Progress::Scored() {
    return RunScored.HasLive();
}

void Progress::RunStarted() {
    booked_ = gameOverCounted_ = scoreHanded_ = false;
}

void Progress::BookRunEnd(Engine& e, int32_t meters, int32_t gems, bool gameOver) {
    // Without a GameManager nothing is booked and booked_ stays false, so a later call can still
    // book the run.
    if (!booked_ && GameManager::Instance) {
        booked_ = true;
        if (gameOver && Scored() && e.hasPrefs() && !scoreHanded_) {
            // The run's score waits in the same commit as its gems, so a kill keeps both or neither.
            runId_ = NewRunId();
            runScore_ = meters;
            PendingScores::BookRunEnd(e.prefs(), runScore_, gems, runId_);
        } else {
            // A finished course, a run nobody listens for, one already handed over, or a session
            // without a store leaves no waiting score here.
            KeepBest(e, meters);
            KeepGems(e, gems);
        }
    }
    // Counted apart from the booking: a run first booked with gameOver false still counts a later
    // game over, once.
    if (gameOver && !gameOverCounted_ && e.hasPrefs()) {
        gameOverCounted_ = true;
        Prefs& p = e.prefs();
        p.SetInt(progress::kGameOversKey,
                 p.HasKey(progress::kGameOversKey) ? p.GetInt(progress::kGameOversKey) + 1 : 1);
    }
}

void Progress::SaveGemsSoFar(Engine& e, int32_t gems) {
    // A run that has ended has written its gems already.
    if (!GameManager::Instance || booked_ || !e.hasPrefs()) return;
    if (e.prefs().GetInt(progress::kGemsKey) != gems) KeepGems(e, gems);
}

void Progress::Score(Engine& e, int32_t meters) {
    if (scoreHanded_) return;
    // Set before the listener check, so a run that ends with nobody listening also counts as
    // handed over and is not raised later.
    scoreHanded_ = true;
    if (!Scored()) return;
    std::string runId = std::exchange(runId_, std::string());
    if (runId.empty()) {
        // The run's gems were booked before it was scored (a finished course): the score waits alone.
        if (e.hasPrefs()) {
            runId = NewRunId();
            PendingScores::Book(e.prefs(), meters, runId);
        }
    } else {
        // The booked distance replaces the argument, so listeners get the number stored under this
        // id: booked at 812 and called with 815, it raises 812.
        meters = runScore_;
    }
    RunScored.Invoke(meters, runId);
}

} // namespace sl
