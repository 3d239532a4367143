#pragma once
// The leaderboard kept on this device, in the leaderboard file of the data folder: the default, so
// the game's board works fully offline. It follows the server's rules: a guest player per device
// secret, each player's best per board, ties ranked by who reached the score first, names of 1 to 32
// characters without control characters, a run counted once however often it is sent. Its board
// lists the players of this device. Answers are posted to the next service-callback phase.
#include "online/LeaderboardService.h"

namespace sl {

class EmbeddedLeaderboard : public LeaderboardService {
  public:
    // `deviceSecret` empty: the device's own (made once and kept in the file); tests pass others to
    // play several devices on one file.
    explicit EmbeddedLeaderboard(const std::string& dataDir, const std::string& deviceSecret = "");
    ~EmbeddedLeaderboard() override;
    EmbeddedLeaderboard(const EmbeddedLeaderboard&) = delete;
    EmbeddedLeaderboard& operator=(const EmbeddedLeaderboard&) = delete;

    void StartGuestSession(std::function<void(const SessionAnswer&)> done) override;
    void SetPlayerName(const std::string& name, std::function<void(const NameAnswer&)> done) override;
    void SubmitScore(const std::string& memberId, int64_t score, const std::string& board,
                     const std::string& runId, std::function<void(const SubmitAnswer&)> done,
                     const std::string& record = {}) override;
    void GetScores(const std::string& board, int count,
                   std::function<void(const ScoreListAnswer&)> done) override;
    void GetOwnRank(const std::string& board, std::function<void(const RankAnswer&)> done) override;

  private:
    bool Exec(const char* sql);
    // The player's rank on a board, 0 when they have no score there.
    int32_t RankOf(const std::string& board, int64_t player, int64_t& score);
    std::string Error(const char* what) const;

    sqlite3* db_ = nullptr;
    std::string secret_;
    int64_t player_ = 0; // the session's player, 0 before a session
};

} // namespace sl
