// The board kept on this device: guest players by device secret, names, each player's best, ties by
// who reached the score first, the top 15 and the player's own rank below it, and the board's columns.
#include "engine/core/Engine.h"
#include "online/EmbeddedLeaderboard.h"
#include "online/LeaderBoard.h"
#include "support/TestEngine.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>
#include <optional>

namespace sl::test {
namespace {

constexpr const char* kBoard = "LiveLeader";

// Steps frames until the answer has come (answers always come in a later frame, never in the call).
template <typename A> struct Awaited {
    std::optional<A> answer;
    std::function<void(const A&)> Callback() {
        return [this](const A& a) { answer = a; };
    }
    const A& Get(TestEngine& e) {
        EXPECT_FALSE(answer) << "an answer must not come inside the call";
        for (int i = 0; i < 5 && !answer; ++i)
            e.Frames(1);
        EXPECT_TRUE(answer) << "no answer within 5 frames";
        if (!answer) answer.emplace();
        return *answer;
    }
};

struct Device {
    std::unique_ptr<EmbeddedLeaderboard> service;
    int64_t id = 0;
};

struct EmbeddedBoard : ::testing::Test {
    TestEngine e;
    TempDir dir;

    Device Join(const std::string& secret) {
        Device d{std::make_unique<EmbeddedLeaderboard>(dir.str(), secret)};
        Awaited<SessionAnswer> s;
        d.service->StartGuestSession(s.Callback());
        EXPECT_TRUE(s.Get(e).ok);
        d.id = s.answer->playerId;
        return d;
    }
    SubmitAnswer Submit(Device& d, int64_t score, const std::string& runId) {
        Awaited<SubmitAnswer> a;
        d.service->SubmitScore(std::to_string(d.id), score, kBoard, runId, a.Callback());
        return a.Get(e);
    }
    ScoreListAnswer Top(Device& d, int count = LeaderBoard::kTopCount) {
        Awaited<ScoreListAnswer> a;
        d.service->GetScores(kBoard, count, a.Callback());
        return a.Get(e);
    }
    RankAnswer Own(Device& d) {
        Awaited<RankAnswer> a;
        d.service->GetOwnRank(kBoard, a.Callback());
        return a.Get(e);
    }
};

TEST_F(EmbeddedBoard, ADeviceSecretKeepsItsPlayerAcrossStartsAndTheDevicesOwnSecretIsMadeOnce) {
    Device a = Join("a-secret-of-thirty-two-characters");
    Device b = Join("another-secret-of-thirty-two-chars");
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(Join("a-secret-of-thirty-two-characters").id, a.id);

    // The device's own secret, made on first use, is the same for every later start.
    Device own1 = Join("");
    Device own2 = Join("");
    EXPECT_EQ(own1.id, own2.id);
    EXPECT_NE(own1.id, a.id);
}

TEST_F(EmbeddedBoard, NamesAreOneToThirtyTwoCharactersWithoutControlCharacters) {
    Device d = Join("name-device-secret-0123456789abcdef");
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"snowfox", true},
        {"", false},
        {std::string(32, 'x'), true},
        {std::string(33, 'x'), false},
        {"snow\nfox", false},
        {"tab\there", false},
        {"del\x7f", false},
        {"c1\xc2\x85", false},
        // 32 two-byte characters are 64 bytes but still 32 characters.
        {[] {
             std::string s;
             for (int i = 0; i < 32; ++i)
                 s += "\xc3\xa9";
             return s;
         }(),
         true},
        {"<b>markup</b> & \"quotes\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Awaited<NameAnswer> a;
        d.service->SetPlayerName(c.name, a.Callback());
        const NameAnswer& n = a.Get(e);
        EXPECT_EQ(n.ok, c.ok) << n.error;
        if (!c.ok) {
            EXPECT_FALSE(n.error.empty());
        }
    }
    // The last good name is the one listed, as plain text.
    Submit(d, 10, "run-1");
    ScoreListAnswer top = Top(d);
    ASSERT_EQ(top.entries.size(), 1u);
    EXPECT_EQ(top.entries[0].name, "<b>markup</b> & \"quotes\"");
}

TEST_F(EmbeddedBoard, TheTopFifteenRanksBestsWithTiesToWhoReachedTheScoreFirst) {
    // Twenty devices; scores 100..290 in steps of 10, with two ties at 200.
    std::vector<Device> devices;
    for (int i = 0; i < 20; ++i)
        devices.push_back(Join("device-" + std::to_string(i) + "-padding-padding-padding"));
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(Submit(devices[size_t(i)], 100 + 10 * i, "first").ok);
    // Device 3 ties device 10's 200 later: it ranks after it. A lower run keeps the best.
    SubmitAnswer tie = Submit(devices[3], 200, "second");
    EXPECT_TRUE(tie.accepted);
    EXPECT_EQ(tie.best, 200);
    SubmitAnswer lower = Submit(devices[10], 50, "second");
    EXPECT_TRUE(lower.accepted);
    EXPECT_EQ(lower.best, 200);

    ScoreListAnswer top = Top(devices[0]);
    ASSERT_TRUE(top.ok);
    ASSERT_EQ(top.entries.size(), 15u);
    for (size_t i = 0; i < top.entries.size(); ++i) {
        EXPECT_EQ(top.entries[i].rank, int(i + 1));
        if (i > 0) {
            EXPECT_LE(top.entries[i].score, top.entries[i - 1].score);
        }
    }
    EXPECT_EQ(top.entries[0].playerId, devices[19].id);
    EXPECT_EQ(top.entries[0].score, 290);
    // 290..210 take ranks 1..9; then the two 200s, device 10 first.
    EXPECT_EQ(top.entries[9].playerId, devices[10].id);
    EXPECT_EQ(top.entries[10].playerId, devices[3].id);
    EXPECT_EQ(top.entries[10].score, 200);
    // Unnamed players come with an empty name, so the board shows their id.
    EXPECT_EQ(top.entries[0].name, "");

    // Device 0 (100) is 20th, outside the top 15; device 3's rank follows its tie.
    RankAnswer own = Own(devices[0]);
    EXPECT_TRUE(own.ok);
    EXPECT_TRUE(own.ranked);
    EXPECT_EQ(own.rank, 20);
    EXPECT_EQ(own.score, 100);
    EXPECT_EQ(Own(devices[3]).rank, 11);
    EXPECT_EQ(LeaderBoard::OwnRankText(own, 15), "Your rank: 20, best 100");
    EXPECT_EQ(LeaderBoard::OwnRankText(Own(devices[19]), 15), "");
}

TEST_F(EmbeddedBoard, ARunSentTwiceCountsOnceAndABadMemberIdIsRefused) {
    Device d = Join("dup-device-secret-0123456789abcdef");
    SubmitAnswer first = Submit(d, 300, "run-a");
    EXPECT_TRUE(first.accepted);
    EXPECT_FALSE(first.duplicate);
    EXPECT_EQ(first.rank, 1);
    SubmitAnswer again = Submit(d, 300, "run-a");
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.accepted);
    EXPECT_TRUE(again.duplicate);

    for (const std::string& member :
         {std::string(""), std::string("abc"), std::string("999999"), std::string("12x")}) {
        SCOPED_TRACE(member);
        Awaited<SubmitAnswer> a;
        d.service->SubmitScore(member, 10, kBoard, "run-b", a.Callback());
        EXPECT_FALSE(a.Get(e).ok);
        EXPECT_FALSE(a.answer->error.empty());
    }
    Awaited<SubmitAnswer> negative;
    d.service->SubmitScore(std::to_string(d.id), -5, kBoard, "run-c", negative.Callback());
    EXPECT_FALSE(negative.Get(e).ok);

    // Nobody has a rank before their first score.
    Device fresh = Join("fresh-device-secret-0123456789abcd");
    RankAnswer none = Own(fresh);
    EXPECT_TRUE(none.ok);
    EXPECT_FALSE(none.ranked);
}

TEST_F(EmbeddedBoard, TheBoardSurvivesARestartOfTheGame) {
    {
        Device d = Join("restart-device-secret-0123456789ab");
        Submit(d, 420, "run-1");
    }
    Device again = Join("restart-device-secret-0123456789ab");
    ScoreListAnswer top = Top(again);
    ASSERT_EQ(top.entries.size(), 1u);
    EXPECT_EQ(top.entries[0].score, 420);
    EXPECT_EQ(top.entries[0].playerId, again.id);
}

TEST(LeaderBoardColumns, TheNamesAndScoresColumnsReadAsTheBoardShowsThem) {
    struct Case {
        const char* what;
        std::vector<LeaderboardEntry> entries;
        const char* names;
        const char* scores;
    } cases[] = {
        {"empty", {}, "Player\n", "Score\n"},
        {"named and unnamed",
         {{1, 830, 17, "snowfox"}, {2, 512, 5123, ""}},
         "Player\n1. snowfox\n2. 5123\n",
         "Score\n830\n512\n"},
        {"name absent", {{3, 40, 9, std::nullopt}}, "Player\n3. \n", "Score\n40\n"},
        // Ranks as the service gave them: not renumbered, not sorted.
        {"service order", {{7, 10, 1, "b"}, {2, 90, 2, "a"}}, "Player\n7. b\n2. a\n", "Score\n10\n90\n"},
        // Each line on one line of the screen: a name that would break the column shows as the id, a
        // long one is cut, a score past eight digits is shown in millions.
        {"names against the rule",
         {{1, 5, 11, "two\nlines"},
          {2, 5, 12, "tab\there"},
          {3, 5, 13, std::string(33, 'a')},
          {4, 5, 14, "\xff"}},
         "Player\n1. 11\n2. 12\n3. 13\n4. 14\n",
         "Score\n5\n5\n5\n5\n"},
        {"long names and scores",
         {{1, 99999999, 1, "abcdefghijklmnop"},
          {2, 100000000, 2, "abcdefghijklmnopq"},
          {3, 1000000000, 3, "\u00e9t\u00e9 \u00e9t\u00e9 \u00e9t\u00e9 \u00e9t\u00e9 x"}},
         "Player\n1. abcdefghijklmnop\n2. abcdefghijklmnop\u2026\n3. \u00e9t\u00e9 \u00e9t\u00e9 "
         "\u00e9t\u00e9 \u00e9t\u00e9\u2026\n",
         "Score\n99999999\n100M\n1000M\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string names, scores;
        LeaderBoard::FormatColumns(c.entries, names, scores);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(scores, c.scores);
    }
}

} // namespace
} // namespace sl::test
