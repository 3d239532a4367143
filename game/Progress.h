#pragma once
// The player's progress and the bookkeeping of a run's end: the best distance and the gem total in the
// store, the game overs the interstitial advert waits for, and, once per run end, the commit that keeps
// them, with the run's score waiting in it when the run is scored. The leaderboard hears of each run
// to score through RunScored.
#include "engine/core/Event.h"

#include <cstdint>
#include <string>

namespace sl {

class Engine;

class Progress {
  public:
    static constexpr int kRewardGems = 100;               // gems granted by the rewarded gem advert
    static constexpr int kInterstitialAfterGameOvers = 7; // a replay shows the interstitial from here

    // A run to score: its distance in whole meters and the id it waits under in the store.
    static thread_local Event<int32_t, const std::string&> RunScored;

    // --- the store ---
    static int32_t StoredBest(Engine& e);
    // The gem total in the store; a negative one (edited by hand) is read as 0 and logged.
    static int32_t StoredGems(Engine& e);
    // Keeps a best distance, only when it beats the stored one.
    static void KeepBest(Engine& e, int32_t meters);
    // Keeps a gem total at once: gems are never lost to a kill.
    static void KeepGems(Engine& e, int32_t total);
    // The rewarded gems, kept at once (a paid reward must survive a kill right after it); the new total.
    static int32_t AddRewardGems(Engine& e);
    // Enough game overs since the last advert for the replay to offer the interstitial.
    static bool InterstitialDue(Engine& e);
    // An advert was shown: the game overs are counted afresh.
    static void ResetGameOvers(Engine& e);

    // --- one run ---
    void RunStarted();
    // The run ended at `meters` with `gems` in total (stored and picked up). The best and the gems are
    // kept once per run end; a game over (`gameOver`) is counted once, and when the run will be scored
    // its score waits in the same commit as its gems.
    void BookRunEnd(Engine& e, int32_t meters, int32_t gems, bool gameOver);
    bool booked() const { return booked_; }
    // On quit or focus loss: the total with the run's gems so far, unless the run's end kept it already.
    void SaveGemsSoFar(Engine& e, int32_t gems);
    // Hands the run's score to the leaderboard, once per run however often it ends before the next start.
    void Score(Engine& e, int32_t meters);

  private:
    static bool Scored();

    bool booked_ = false;
    bool gameOverCounted_ = false;
    bool scoreHanded_ = false;
    // The run booked as waiting to be scored (PendingScores), until it is handed over.
    std::string runId_;
    int32_t runScore_ = 0;
};

} // namespace sl
