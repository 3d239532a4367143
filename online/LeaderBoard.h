#pragma once
// The play scene's leaderboard "LiveLeader": submits a run's distance for the stored player id and
// fills the board's two columns (ranks and names, scores) with the top 15. A third line tells the
// player their own rank and best when they are outside the top 15, or that the board is offline; a
// note under the headers says when there are no runs yet. The list is fetched again after a score is
// taken (at the run's end, or later when a kept score reaches the service), and every few seconds
// while the service cannot be reached, so the board leaves "offline" as soon as it answers.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "online/LeaderboardService.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sl {

class Text;

class LeaderBoard : public Component {
  public:
    static constexpr const char* kBoardKey = "LiveLeader";
    static constexpr int kTopCount = 15;
    static constexpr const char* kPlayerIdKey = "PlayerID";
    static constexpr const char* kNoRunsText = "No runs yet \u2014 be the first!";
    static constexpr double kOfflineRefreshSeconds = 5.0; // between fetches while offline (game time)
    // Characters of a name the board shows; a longer one is cut with an ellipsis, so no line of the
    // names column wraps or runs into the scores beside it.
    static constexpr size_t kShownNameChars = 16;
    // The widest score the scores column shows in full; a larger one is shown in millions ("1000M"),
    // as more digits would wrap onto a second line.
    static constexpr int64_t kShownScoreMax = 99999999;

    Text* playerNames = nullptr;  // the rank-and-name column
    Text* playerScores = nullptr; // the score column
    Text* ownRank = nullptr;      // the player's own place below the top, or the offline note
    Text* emptyNote = nullptr;    // under the headers: says so when the board has no runs
    // The service asked; null asks the current engine's.
    LeaderboardService* service = nullptr;

    unsigned framePhases() const override { return 0; }
    // Listens for the runs to score (Progress::RunScored) from its creation on.
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Submits the run's distance in whole meters; ends when the service has answered.
    // `runId` names a run whose end booked the score as waiting (PendingScores); empty makes a new id.
    Routine SubmitScoreRoutine(int32_t scoreToUpload, std::string runId = {});
    // Fetches the top 15 into the columns; ends when the service has answered.
    Routine FetchTopHighscoresRoutine();
    int submissions() const { return submissions_; }

    // The two columns for a list of entries, each line ended by a line break. A name against the name
    // rule (a line break in it, say) is shown as the player's id, so the columns stay line for line.
    static void FormatColumns(const std::vector<LeaderboardEntry>& entries, std::string& names,
                              std::string& scores);
    // The own-rank line: empty when the player is in the list shown (or has no score).
    static std::string OwnRankText(const RankAnswer& rank, int shown);

  private:
    LeaderboardService& Service();
    void AskOwnRank(int shown);
    void SayOffline();
    Routine RefreshWhileOfflineRoutine();
    Event<int32_t, const std::string&>::Token runToken_ = 0;
    int submissions_ = 0;
    int shown_ = 0;           // entries in the columns now
    bool offline_ = false;    // the last fetch found the service unreachable
    bool refreshing_ = false; // RefreshWhileOfflineRoutine runs
};

} // namespace sl
