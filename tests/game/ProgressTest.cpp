// The run's end as Progress keeps it: once per run end, with the score waiting in the store when a
// leaderboard listens; the game overs the interstitial waits for; the rewarded gems.
#include "game/Progress.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/store/Prefs.h"
#include "game/GameManager.h"
#include "game/ProgressKeys.h"
#include "online/PendingScores.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sl {
namespace {

struct RunEndCase {
    const char* what;
    bool listening; // a leaderboard listens for the runs to score
    bool gameOver;  // a game over (a finished course is not one)
    // What the store holds after the run's end and its score was handed over:
    bool waitsBeforeScore; // a score waits under the run's id already in the run end's commit
    bool waitsAfterScore;  // a score waits once it was handed over
    int gameOvers;
};

class RunEnd : public ::testing::TestWithParam<RunEndCase> {};

TEST_P(RunEnd, IsKeptOnceAndItsScoreHandedOverOnce) {
    const RunEndCase& c = GetParam();
    test::TestEngine t;
    t->activeScene().CreateObject("GameManager").AddComponent<GameManager>();
    std::vector<std::pair<int32_t, std::string>> heard;
    std::optional<Event<int32_t, const std::string&>::Token> token;
    if (c.listening)
        token = Progress::RunScored.Add(
            nullptr, [&](int32_t score, const std::string& runId) { heard.emplace_back(score, runId); });
    Prefs& p = t->prefs();
    Progress run;
    run.RunStarted();
    run.BookRunEnd(*t, 120, 40, c.gameOver);
    EXPECT_TRUE(run.booked());
    EXPECT_EQ(p.GetInt(progress::kBestKey), 120) << c.what;
    EXPECT_EQ(p.GetInt(progress::kGemsKey), 40) << c.what;
    EXPECT_EQ(p.Keys(PendingScores::kKeyPrefix).size(), c.waitsBeforeScore ? 1u : 0u) << c.what;
    // A second signal of the same end changes nothing, nor does the total of a later save.
    run.BookRunEnd(*t, 150, 55, c.gameOver);
    run.SaveGemsSoFar(*t, 60);
    EXPECT_EQ(p.GetInt(progress::kBestKey), 120) << c.what;
    EXPECT_EQ(p.GetInt(progress::kGemsKey), 40) << c.what;
    EXPECT_EQ(p.GetInt(progress::kGameOversKey), c.gameOvers) << c.what;

    run.Score(*t, 120);
    run.Score(*t, 120);
    const std::vector<std::string> waiting = p.Keys(PendingScores::kKeyPrefix);
    ASSERT_EQ(waiting.size(), c.waitsAfterScore ? 1u : 0u) << c.what;
    if (c.listening) {
        ASSERT_EQ(heard.size(), 1u) << c.what << ": one hand-over per run";
        EXPECT_EQ(heard[0].first, 120);
        EXPECT_EQ(PendingScores::Key(heard[0].second), waiting[0]) << "it names the score that waits";
    }
    if (token) Progress::RunScored.Remove(*token);

    // The next run starts afresh.
    run.RunStarted();
    run.SaveGemsSoFar(*t, 60);
    EXPECT_EQ(p.GetInt(progress::kGemsKey), 60) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunEnd,
    ::testing::Values(RunEndCase{"a game over, scored", true, true, true, true, 1},
                      RunEndCase{"a finished course, scored", true, false, false, true, 0},
                      RunEndCase{"a game over, no leaderboard", false, true, false, false, 1},
                      RunEndCase{"a finished course, no leaderboard", false, false, false, false, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ProgressStore, TheInterstitialWaitsForEnoughGameOversAndRewardedGemsAreKept) {
    test::TestEngine t;
    Prefs& p = t->prefs();
    struct Case {
        std::optional<int> gameOvers;
        bool due;
    };
    const Case cases[] = {
        {std::nullopt, false}, {6, false}, {Progress::kInterstitialAfterGameOvers, true}, {40, true}};
    for (const Case& c : cases) {
        if (c.gameOvers)
            p.SetInt(progress::kGameOversKey, *c.gameOvers);
        else
            p.DeleteKey(progress::kGameOversKey);
        EXPECT_EQ(Progress::InterstitialDue(*t), c.due) << c.gameOvers.value_or(-1);
    }
    Progress::ResetGameOvers(*t);
    EXPECT_FALSE(Progress::InterstitialDue(*t));

    const struct { int32_t stored, total; } rewards[] = {{0, 100}, {-5, 100}, {INT32_MAX - 10, INT32_MAX}};
    for (const auto& r : rewards) {
        p.SetInt(progress::kGemsKey, r.stored);
        EXPECT_EQ(Progress::AddRewardGems(*t), r.total) << r.stored;
        EXPECT_EQ(p.GetInt(progress::kGemsKey), r.total) << r.stored;
    }
}

} // namespace
} // namespace sl
