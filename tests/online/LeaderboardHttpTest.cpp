// The game's HTTP leaderboard client against a real HTTP server on a free loopback port: a small
// protocol fixture speaking the server's endpoints (sessions, names, scores with run ids, the top
// list, the own rank, 401 for a bad token). It can go down and come back, answer slowly, or forget
// its tokens, so the client's time-outs, its kept scores and its one new session are seen for real.
#include "app/GameRunner.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "online/AnswerWait.h"
#include "online/HttpLeaderboard.h"
#include "online/LeaderBoard.h"
#include "online/ProtocolServer.h"
#include "support/TestEngine.h"
#include "support/TraceLog.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace sl::test {
namespace {

struct HttpBoard : ::testing::Test {
    TempDir dir; // outlives the engine, which closes the trace in it
    TestEngine e;
    ProtocolServer server;
    std::string tracePath = (dir.path / "trace.jsonl").string();

    void SetUp() override { ASSERT_TRUE(e->trace.Open(tracePath)); }
    // Short waits, so no test waits for the game's own: a second between reads, kept scores tried again
    // within a fraction of one.
    static HttpLeaderboard::Limits Quick() {
        HttpLeaderboard::Limits l;
        l.http.readSeconds = 1;
        l.firstRetrySeconds = 0.2;
        return l;
    }
    std::unique_ptr<HttpLeaderboard> Client() {
        return std::make_unique<HttpLeaderboard>(server.url(), (dir.path / "data").string(), Quick());
    }
    SubmitAnswer Submit(LeaderboardService& s, int64_t score, const std::string& runId) {
        Awaited<SubmitAnswer> a;
        s.SubmitScore("", score, kBoard, runId, a.Callback());
        return a.Get(e);
    }
    std::string TraceText() {
        e->trace.Close();
        std::ifstream in(tracePath);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(HttpBoard, SessionNameScoreTopAndOwnRankFollowTheProtocol) {
    LeaderboardConfig config;
    config.url = server.url();
    config.dataDir = (dir.path / "data").string();
    std::unique_ptr<LeaderboardService> board = MakeLeaderboard(config); // traced, as the game uses it

    Awaited<SessionAnswer> session;
    board->StartGuestSession(session.Callback());
    ASSERT_TRUE(session.Get(e).ok) << session.answer->error;
    EXPECT_EQ(session.answer->playerId, 1);
    Awaited<NameAnswer> name;
    board->SetPlayerName("snow fox", name.Callback());
    ASSERT_TRUE(name.Get(e).ok) << name.answer->error;
    EXPECT_EQ(name.answer->name, "snow fox");
    Awaited<NameAnswer> badName;
    board->SetPlayerName(kNameTheServerRefuses, badName.Callback());
    EXPECT_FALSE(badName.Get(e).ok);
    EXPECT_NE(badName.answer->error.find("400 (bad name)"), std::string::npos) << badName.answer->error;
    // A name against the rule is refused before any request, in the device board's words.
    Awaited<NameAnswer> empty;
    board->SetPlayerName("", empty.Callback());
    EXPECT_FALSE(empty.Get(e).ok);
    EXPECT_EQ(empty.answer->error, std::string(": ") + kPlayerNameRule);

    SubmitAnswer first = Submit(*board, 830, "run-1");
    EXPECT_TRUE(first.ok);
    EXPECT_TRUE(first.accepted);
    EXPECT_EQ(first.rank, 1);
    SubmitAnswer impossible = Submit(*board, kImpossibleScore, "run-2");
    EXPECT_FALSE(impossible.ok);
    EXPECT_FALSE(impossible.kept) << "a refused score is not sent again";
    EXPECT_NE(impossible.error.find("422"), std::string::npos);

    Awaited<ScoreListAnswer> top;
    board->GetScores(kBoard, LeaderBoard::kTopCount, top.Callback());
    ASSERT_TRUE(top.Get(e).ok);
    std::string names, scores;
    LeaderBoard::FormatColumns(top.answer->entries, names, scores);
    EXPECT_EQ(names, "Player\n1. snow fox\n");
    EXPECT_EQ(scores, "Score\n830\n");
    Awaited<RankAnswer> own;
    board->GetOwnRank(kBoard, own.Callback());
    ASSERT_TRUE(own.Get(e).ok);
    EXPECT_TRUE(own.answer->ranked);
    EXPECT_EQ(own.answer->rank, 1);
    EXPECT_EQ(own.answer->score, 830);
    board.reset();

    // The device secret is random hex of 32 digits or more, the same for every session of the device;
    // neither it nor a token ever reaches the trace.
    auto secrets = server.secrets();
    ASSERT_FALSE(secrets.empty());
    EXPECT_GE(secrets[0].size(), 32u);
    EXPECT_EQ(secrets[0].find_first_not_of("0123456789abcdef"), std::string::npos);
    std::string trace = TraceText();
    EXPECT_EQ(trace.find(secrets[0]), std::string::npos);
    EXPECT_EQ(trace.find("token-"), std::string::npos);
    EXPECT_NE(trace.find("\"op\":\"submit\""), std::string::npos);
    auto again = Client();
    Awaited<SessionAnswer> second;
    again->StartGuestSession(second.Callback());
    EXPECT_EQ(second.Get(e).playerId, 1) << "the same device, the same guest";
}

TEST_F(HttpBoard, AForgottenTokenOpensOneNewSessionAndTheRequestGoesThrough) {
    auto board = Client();
    Awaited<SessionAnswer> session;
    board->StartGuestSession(session.Callback());
    ASSERT_TRUE(session.Get(e).ok);
    server.ForgetTokens();
    // The old token now gets a 401, so success needs a new session and a second send within this
    // one call.
    SubmitAnswer a = Submit(*board, 120, "run-after-expiry");
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_EQ(server.sessions(), 2);
    // Still player 1, because the new session uses the same device secret.
    EXPECT_EQ(server.BestOf(1), 120);
}

TEST_F(HttpBoard, AScoreSentWhileTheServerIsDownIsKeptAndArrivesOnceItIsBack) {
    // The client's address is fixed when it is made, so the server must later return on this same
    // port.
    const int port = server.port();
    auto board = Client();
    Awaited<SessionAnswer> session;
    board->StartGuestSession(session.Callback());
    ASSERT_TRUE(session.Get(e).ok);
    server.Stop();

    SubmitAnswer down = Submit(*board, 640, "run-down");
    EXPECT_FALSE(down.ok);
    EXPECT_TRUE(down.offline);
    EXPECT_TRUE(down.kept);
    // rfind from position 0 tests that the text begins with this.
    EXPECT_EQ(down.error.rfind("leaderboard offline", 0), 0u) << down.error;
    EXPECT_EQ(board->pendingScores(), 1);
    Awaited<ScoreListAnswer> list;
    board->GetScores(kBoard, 15, list.Callback());
    EXPECT_TRUE(list.Get(e).offline);

    server.Start(port);
    // No new submit or session is asked for here; the client has to resend by itself while frames
    // are stepped.
    ASSERT_TRUE(Pump(e, [&] { return board->pendingScores() == 0; })) << "the kept score was not sent";
    EXPECT_EQ(server.BestOf(1), 640);
    EXPECT_EQ(server.countedRuns(), 1);
    // Closed so that the last events are on disk before they are read back.
    e->trace.Close();
    auto trace = ReadTrace(tracePath);
    auto resent = Events(trace, "leaderboard", "resent", "true");
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(resent[0]["score"], 640);
}

TEST_F(HttpBoard, ScoresKeptWhenTheGameEndedGoOutAtItsNextStart) {
    const int port = server.port();
    // Down before the first client exists, so the scores are kept without a session ever having
    // been opened.
    server.Stop();
    {
        auto board = Client();
        EXPECT_TRUE(Submit(*board, 300, "run-a").kept);
        EXPECT_TRUE(Submit(*board, 310, "run-b").kept);
    }
    server.Start(port);
    // The first client is gone, so the scores can only come from the data folder. The test starts
    // no session, and the fixture takes no score without a token, so the client must open one
    // itself.
    auto board = Client();
    ASSERT_TRUE(Pump(e, [&] { return board->pendingScores() == 0; }));
    EXPECT_EQ(server.countedRuns(), 2);
    // Holds in either order of arrival, since a lower score never replaces a higher one.
    EXPECT_EQ(server.BestOf(1), 310);
}

TEST_F(HttpBoard, ASlowServerTimesOutTheGameGoesOnAndTheResendCountsOnce) {
    auto board = Client();
    Awaited<SessionAnswer> session;
    board->StartGuestSession(session.Callback());
    ASSERT_TRUE(session.Get(e).ok);
    // Longer than the client's read time-out: the server counts the run but the answer comes too late.
    server.slowScoresMs = int(Quick().http.readSeconds * 1000) + 1000;
    Awaited<SubmitAnswer> slow;
    board->SubmitScore("", 777, kBoard, "run-slow", slow.Callback());
    const int64_t before = e->time.frameCount;
    ASSERT_TRUE(Pump(e, [&] { return slow.answer.has_value(); }));
    EXPECT_GT(e->time.frameCount, before + 10) << "frames went on while the request waited";
    EXPECT_FALSE(slow.answer->ok);
    EXPECT_TRUE(slow.answer->offline);
    EXPECT_TRUE(slow.answer->kept);
    EXPECT_NE(slow.answer->error.find("did not answer in time"), std::string::npos) << slow.answer->error;

    server.slowScoresMs = 0;
    ASSERT_TRUE(Pump(e, [&] { return board->pendingScores() == 0; }));
    EXPECT_GE(server.scoreRequests(), 2);
    EXPECT_EQ(server.countedRuns(), 1) << "the run id makes the resend count once";
    EXPECT_EQ(server.BestOf(1), 777);
}

// The whole game on the server: killed during a run, the board says so, and the run's score arrives
// once the server is back.
constexpr int kSettleMs = 1500; // real time for a last answer to reach the main loop

TEST(LeaderboardGameOnServer, TheServerKilledMidRunGetsTheScoreWhenItIsBack) {
    Log::SetQuiet(true);
    ProtocolServer server;
    const int port = server.port();
    TempDir dir;
    Options o;
    o.headless = true;
    o.scene = "PlayScene";
    o.dataDir = (dir.path / "data").string();
    o.tracePath = (dir.path / "trace.jsonl").string();
    o.leaderboardUrl = server.url();
    o.inputFile = dir.File("input.txt", "1.5 key space down\n1.6 key space up\n");
    auto runner = std::make_unique<GameRunner>(o);
    std::string err;
    ASSERT_TRUE(runner->Init(err)) << err;
    Engine& e = runner->engine();
    auto text = [&](const char* name) {
        for (auto& obj : e.activeScene().objects())
            if (obj->name() == name)
                if (Text* t = obj->GetComponent<Text>()) return t->text();
        return std::string("<none>");
    };
    // Does the same as Pump but steps the whole game, and tests the condition once more after the
    // deadline.
    auto pump = [&](const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kAnswerWaitSeconds);
        while (!done() && std::chrono::steady_clock::now() < until) {
            runner->Step();
            // Real time for the worker, so the run is not over before the session is answered.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return done();
    };
    // The top list and the own rank asked after the session have been answered.
    ASSERT_TRUE(pump([&] { return server.reads() == 2 && !e.prefs().GetString("PlayerID").empty(); }));
    // The read counter rises in the handler before the answer is sent, so a few frames are stepped
    // before the label is checked.
    runner->StepFrames(2);
    ASSERT_EQ(text("ownRankText"), "");
    server.Stop();
    ASSERT_TRUE(pump([&] { return text("ownRankText") == kLeaderboardOfflineText; }))
        << "the board says the server is offline after the run's score could not be sent";
    // Looked up each time: a replay reloads the scene and frees the last one's objects.
    ASSERT_TRUE(pump([&] { return e.Find("playerName") != nullptr; }));
    // The run's score must not have arrived before the stop, or its later arrival would prove
    // nothing. The fixture's data can be asked while it is down.
    EXPECT_FALSE(server.BestOf(1));

    server.Start(port);
    ASSERT_TRUE(pump([&] { return server.BestOf(1).has_value(); })) << "the kept score never arrived";
    // The answer still has to come back to the main loop after the server stored the score; give it
    // real time, as a slow (sanitised) build needs more than a few frames.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
    // A plain timed wait that keeps the game stepping; the result is of no interest.
    pump([&] { return std::chrono::steady_clock::now() >= settled; });
    // The game is ended before its trace file is read.
    runner.reset();
    EXPECT_EQ(server.countedRuns(), 1);
    auto trace = ReadTrace(o.tracePath);
    bool saidOffline = false;
    // The offline text must also have been logged; events without a text count as empty and are
    // passed over.
    for (const Json& j : Events(trace, "log"))
        if (j.value("text", "") == kLeaderboardOfflineText) saidOffline = true;
    EXPECT_TRUE(saidOffline);
    auto submits = Events(trace, "leaderboard", "op", "submit");
    ASSERT_EQ(submits.size(), 2u) << "the failed send and the resend";
    EXPECT_FALSE(submits[0]["ok"].get<bool>());
    EXPECT_TRUE(submits[0]["kept"].get<bool>());
    EXPECT_TRUE(submits[1]["ok"].get<bool>());
    // The resend carries the score of the run that ended offline, not that of a later one.
    EXPECT_EQ(submits[1]["score"], submits[0]["score"]);
}

} // namespace
} // namespace sl::test
