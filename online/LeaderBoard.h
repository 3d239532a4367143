#pragma once
// The play scene's leaderboard "LiveLeader": submits a run's distance for the stored player id and
// fills the board's two columns (ranks and names, scores) with the top 15. A third line tells the
// player their own rank and best when they are outside the top 15, or that the board is offline.
#include "engine/core/Component.h"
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

    Text* playerNames = nullptr;  // the rank-and-name column
    Text* playerScores = nullptr; // the score column
    Text* ownRank = nullptr;      // the player's own place below the top, or the offline note
    // The service asked; null asks the current engine's.
    LeaderboardService* service = nullptr;

    unsigned framePhases() const override { return 0; }

    // Submits the run's distance in whole meters; ends when the service has answered.
    Routine SubmitScoreRoutine(int32_t scoreToUpload);
    // Fetches the top 15 into the columns; ends when the service has answered.
    Routine FetchTopHighscoresRoutine();
    int submissions() const { return submissions_; }

    // The two columns for a list of entries, each line ended by a line break.
    static void FormatColumns(const std::vector<LeaderboardEntry>& entries, std::string& names,
                              std::string& scores);
    // The own-rank line: empty when the player is in the list shown (or has no score).
    static std::string OwnRankText(const RankAnswer& rank, int shown);

  private:
    LeaderboardService& Service();
    void AskOwnRank(int shown);
    void SayOffline();
    int submissions_ = 0;
    int shown_ = 0; // entries in the columns now
};

} // namespace sl
