// The leaderboard in the real play scene, headless: the guest session at the start, the board's
// columns, the score at the run's end, the name typed on the end-of-run card, and the faults the
// command line can set, with which the game must go on.
#include "app/GameRunner.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "game/GameManager.h"
#include "online/EmbeddedLeaderboard.h"
#include "online/HttpLeaderboard.h"
#include "online/LeaderBoard.h"
#include "skier/Player.h"
#include "support/RunProcess.h"
#include "support/TestEngine.h"
#include "support/TraceLog.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace sl::test {
namespace {

// Space starts the run; unsteered, the skier leaves the course within a few seconds.
constexpr const char* kShortRun = "1.5 key space down\n1.6 key space up\n";

// Runs one headless play scene in a folder of its own. `dir` is declared before `runner`, so it is
// destroyed after it and the data folder outlives the game. Trace() ends the game, after which
// `e()`, `Until` and `TextOf` have no runner to work on.
struct Game {
    TempDir dir;
    Options options;
    std::unique_ptr<GameRunner> runner;

    // `seed` fills the device's board before the game starts, given the data folder.
    explicit Game(std::vector<std::string> faults = {}, std::string url = "",
                  const std::function<void(const std::string&)>& seed = {}) {
        Log::SetQuiet(true);
        // The seed gets the same folder as `options.dataDir` and runs before the GameRunner is
        // made, so the seeded scores are in place when the game starts.
        if (seed) seed((dir.path / "data").string());
        options.headless = true;
        options.scene = "PlayScene";
        options.dataDir = (dir.path / "data").string();
        options.tracePath = (dir.path / "trace.jsonl").string();
        options.leaderboardFaults = std::move(faults);
        options.leaderboardUrl = std::move(url);
        options.inputFile = dir.File("input.txt", kShortRun);
        runner = std::make_unique<GameRunner>(options);
        std::string err;
        EXPECT_TRUE(runner->Init(err)) << err;
    }
    Engine& e() { return runner->engine(); }
    // Time is counted in steps, 60 to the second: 0.5 gives at most 30 steps. The condition is
    // tested before each step, so one that already holds costs no frame, and once more after the
    // last step.
    bool Until(const std::function<bool()>& done, double seconds) {
        for (int i = 0; i < int(seconds * 60); ++i) {
            if (done()) return true;
            runner->Step();
        }
        return done();
    }
    bool GameOverShown() {
        GameObject* card = e().Find("playerName");
        return card && card->activeInHierarchy();
    }
    std::string TextOf(const std::string& name) {
        // The card's labels are read while it is hidden too.
        for (auto& o : e().activeScene().objects())
            if (o->name() == name)
                if (Text* t = o->GetComponent<Text>()) return t->text();
        return "<none>";
    }
    std::vector<Json> Trace() {
        // Destroying the runner first ends the game before its trace file is read, so this has to
        // be the test's last use of the game.
        runner.reset();
        return ReadTrace(options.tracePath);
    }
};

// Top-list fetches in a trace (the own-rank asks are list lines too, marked "own").
size_t ListFetches(const std::vector<Json>& trace) {
    size_t n = 0;
    for (const Json& j : Events(trace, "leaderboard", "op", "list"))
        if (!j.contains("own")) ++n;
    return n;
}

bool Logged(const std::vector<Json>& trace, const std::string& text) {
    for (const Json& j : Events(trace, "log"))
        if (j.value("text", "") == text) return true;
    return false;
}

TEST(LeaderboardInPlay, ASessionAtTheStartTheScoreAtTheEndAndTheTypedNameOnTheBoard) {
    Game g;
    ASSERT_TRUE(g.Until([&] { return !g.e().prefs().GetString("PlayerID").empty(); }, 0.5))
        << "the session's player id is stored";
    const std::string id = g.e().prefs().GetString("PlayerID");
    g.runner->StepFrames(3);
    EXPECT_EQ(g.TextOf("playerNames"), "Player\n") << "an empty board";
    EXPECT_EQ(g.TextOf("playerScores"), "Score\n");
    EXPECT_EQ(g.TextOf("emptyBoardText"), LeaderBoard::kNoRunsText);

    ASSERT_TRUE(g.Until([&] { return g.GameOverShown(); }, 30))
        << "the card comes at the end of the game over";
    const int meters = int(g.e().FindObjectOfType<Player>()->getDistance());
    // The list is fetched again once the score is taken: the run is on the board.
    EXPECT_EQ(g.TextOf("playerNames"), "Player\n1. " + id + "\n");
    EXPECT_EQ(g.TextOf("playerScores"), "Score\n" + std::to_string(meters) + "\n");
    EXPECT_EQ(g.TextOf("emptyBoardText"), "");

    ASSERT_TRUE(g.e().ui().SubmitText("playerNameInputField", "snow fox"));
    ASSERT_TRUE(g.Until([&] { return g.TextOf("playerNames") != "Player\n1. " + id + "\n"; }, 1));
    EXPECT_EQ(g.TextOf("playerNames"), "Player\n1. snow fox\n");
    EXPECT_EQ(g.TextOf("playerScores"), "Score\n" + std::to_string(meters) + "\n");
    g.runner->StepFrames(3); // the own rank is asked after the list
    EXPECT_EQ(g.TextOf("ownRankText"), "") << "the player is in the list shown";
    EXPECT_EQ(g.e().prefs().GetString("PlayerID"), id) << "the second session is the same guest";

    auto trace = g.Trace();
    EXPECT_TRUE(Logged(trace, "Successfully set player name"));
    auto submits = Events(trace, "leaderboard", "op", "submit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_TRUE(submits[0]["ok"].get<bool>());
    EXPECT_EQ(submits[0]["score"].get<int>(), meters);
    EXPECT_EQ(submits[0]["memberId"].get<std::string>(), id);
    EXPECT_EQ(Events(trace, "leaderboard", "op", "session").size(), 2u)
        << "a name change opens a new session";
    EXPECT_EQ(ListFetches(trace), 3u) << "at the start, after the score, after the name";
    EXPECT_EQ(Events(trace, "leaderboard", "op", "name").size(), 1u);
    for (const Json& j : Events(trace, "leaderboard")) {
        EXPECT_FALSE(j.contains("token"));
        EXPECT_FALSE(j.contains("deviceSecret"));
    }
}

TEST(LeaderboardInPlay, TheBoardOpensFromTheStartScreenAndTheGameOverScreenAndClosesWithBack) {
    Game g;
    auto object = [&](const char* name) -> GameObject* {
        for (auto& o : g.e().activeScene().objects())
            if (o->name() == name) return o.get();
        return nullptr;
    };
    GameObject* panel = object("LeaderboardPanel");
    ASSERT_NE(panel, nullptr);
    g.runner->StepFrames(2);
    EXPECT_FALSE(panel->activeInHierarchy());
    // The order matters: the first button is tried two frames into the game, before the run starts
    // at 1.5 s, and the second after the wait for the game-over card. Closing the panel at the end
    // of the first pass lets the second show that its own button opens it.
    for (const char* opener : {"LeaderboardButtonStartMenu", "LeaderboardButton"}) {
        SCOPED_TRACE(opener);
        if (std::string(opener) == "LeaderboardButton") {
            ASSERT_TRUE(g.Until([&] { return g.GameOverShown(); }, 30));
        }
        GameObject* button = object(opener);
        ASSERT_TRUE(button && button->activeInHierarchy());
        button->GetComponent<Button>()->Click();
        EXPECT_TRUE(panel->activeInHierarchy());
        EXPECT_TRUE(object("playerNames")->activeInHierarchy());
        object("LeaderboardBackButton")->GetComponent<Button>()->Click();
        EXPECT_FALSE(panel->activeInHierarchy());
    }
}

TEST(LeaderboardInPlay, BelowTheTopFifteenTheBoardTellsThePlayerTheirRankAndBest) {
    constexpr int kBetterPlayers = 16;
    Game g({}, "", [](const std::string& dataDir) {
        TestEngine te;
        // Sixteen guests, told apart by their device strings, score 5000 down to 4985. The short
        // run stays below that, which puts the player in place 17.
        for (int i = 0; i < kBetterPlayers; ++i) {
            EmbeddedLeaderboard other(dataDir, "other-device-" + std::to_string(i) + "-0123456789abcdef");
            int64_t id = 0;
            other.StartGuestSession([&](const SessionAnswer& a) { id = a.playerId; });
            // The frame gives the answer time to arrive; until the callback runs, `id` is 0 and
            // the score would be submitted under that id.
            te.Frames(1);
            other.SubmitScore(std::to_string(id), 5000 - i, "LiveLeader", "seed", nullptr);
            // `other` is destroyed at the end of the pass, so its submission gets a frame to
            // finish first.
            te.Frames(1);
        }
    });
    ASSERT_TRUE(g.Until([&] { return g.GameOverShown(); }, 30));
    const int meters = int(g.e().FindObjectOfType<Player>()->getDistance());
    std::string names = g.TextOf("playerNames");
    EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 1 + LeaderBoard::kTopCount);
    EXPECT_EQ(g.TextOf("ownRankText"),
              "Your rank: " + std::to_string(kBetterPlayers + 1) + ", best " + std::to_string(meters));
}

TEST(LeaderboardInPlay, ANameTheServiceRefusesChangesNothing) {
    Game g;
    ASSERT_TRUE(g.Until([&] { return g.GameOverShown(); }, 30));
    g.runner->StepFrames(3);
    const std::string board = g.TextOf("playerNames");
    ASSERT_TRUE(g.e().ui().SubmitText("playerNameInputField", std::string(40, 'n')));
    g.runner->StepFrames(10);
    EXPECT_EQ(g.TextOf("playerNames"), board);
    auto trace = g.Trace();
    EXPECT_TRUE(
        Logged(trace, "Could not set player name: a name is 1 to 32 characters without control characters"));
    EXPECT_EQ(Events(trace, "leaderboard", "op", "session").size(), 1u);
}

// Each fault: what the log says; in every case the run still ends on the game-over screen.
TEST(LeaderboardInPlay, AFailingOrSilentServiceIsLoggedAndTheGameGoesOn) {
    struct Case {
        const char* fault;
        const char* log; // empty: nothing to find
        size_t lists;    // board fetches answered (the top list and the own rank)
        size_t sessions; // a good name opens a second one
    } cases[] = {
        {"session=fail", "Could not start session", 2, 1},
        {"session=never", "", 0, 0},
        {"list=fail", "Failed: the leaderboard is set to fail (--leaderboard-fault list=fail)", 1, 2},
        {"list=never", "", 0, 2},
        {"submit=fail", "Failed: the leaderboard is set to fail (--leaderboard-fault submit=fail)", 2, 2},
        {"submit=never", "", 2, 2},
        {"name=fail",
         "Could not set player name: the leaderboard is set to fail (--leaderboard-fault name=fail)", 2, 1},
    };
    // A new game for each fault, with its own folder, so no score, name or session carries over
    // from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Game g({c.fault});
        ASSERT_TRUE(g.Until([&] { return g.GameOverShown(); }, 30));
        g.e().ui().SubmitText("playerNameInputField", "snowfox");
        g.runner->StepFrames(30);
        auto trace = g.Trace();
        if (*c.log) {
            EXPECT_TRUE(Logged(trace, c.log));
        }
        // Sessions are compared exactly, since their number tells whether the name was accepted;
        // lists are a lower bound, so further fetches do not fail the case.
        EXPECT_EQ(Events(trace, "leaderboard", "op", "session").size(), c.sessions);
        EXPECT_GE(Events(trace, "leaderboard", "op", "list").size(), c.lists);
        EXPECT_FALSE(Events(trace, "state", "state", "levelGameOver").empty());
    }
}

TEST(LeaderboardInPlay, BadLeaderboardOptionsAreRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--leaderboard-fault", "submit=maybe"}, "--leaderboard-fault takes OP=fail|never"},
        {{"--leaderboard-fault", "rank=fail"}, "--leaderboard-fault takes OP=fail|never"},
        {{"--leaderboard", "http://127.0.0.1:abc"}, "the port 'abc' is not a number from 1 to 65535"},
        {{"--leaderboard", "http://127.0.0.1:0"}, "the port '0'"},
        {{"--leaderboard", "http://127.0.0.1:65536"}, "the port '65536'"},
        {{"--leaderboard", "http://127.0.0.1:"}, "the port after ':' is missing"},
        {{"--leaderboard", "http://"}, "it has no host"},
        {{"--leaderboard", "http://:8080/board"}, "it has no host"},
        {{"--leaderboard", "ftp://example.org"}, "it must start with http:// or https://"},
        {{"--leaderboard", "example.org"}, "it must start with http:// or https://"},
        {{"--leaderboard", "HTTP://example.org"}, "it must start with http:// or https://"},
        {{"--leaderboard", "http://exa mple.org"}, "a space or a control character"},
        {{"--leaderboard", "http://board\n.org"}, "a space or a control character"},
        {{"--leaderboard", "http://user:secret@example.org"}, "a user name or password"},
        {{"--leaderboard", "http://example.org/?x=1"}, "a query or a fragment"},
        {{"--leaderboard", "http://ex!ample.org"}, "holds a character no host name has"},
        {{"--leaderboard", "http://[fe80::1]:8080"}, "IPv6 address is taken in digits and colons only"},
        {{"--leaderboard", "http://[::1"}, "no closing ]"},
        {{"--leaderboard", "http://[::1]x"}, "something follows its IPv6 address"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"snowline", "--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        Options o;
        std::string error;
        EXPECT_FALSE(ParseOptions(int(argv.size()), argv.data(), o, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    for (const char* good : {"http://127.0.0.1:8080", "https://board.example.org/api/", "http://[::1]:9000",
                             "http://localhost", "https://snow-line_1.example:443/v2"}) {
        std::string why;
        EXPECT_TRUE(HttpLeaderboard::ValidUrl(good, &why)) << good << ": " << why;
    }
    // The game says why and exits as for any bad option, before a window or a file is touched.
    ProcessResult run =
        RunCommand(std::string(SNOWLINE_BINARY) + " --headless --leaderboard http://127.0.0.1:abc");
    EXPECT_EQ(run.code, 2) << run.output;
    EXPECT_NE(run.output.find("the port 'abc' is not a number from 1 to 65535"), std::string::npos)
        << run.output;
    // An address that reaches the runner another way (SNOWLINE_LEADERBOARD_URL) is refused there.
    Options o;
    o.headless = true;
    o.leaderboardUrl = "ftp://example.org";
    TempDir dir;
    o.dataDir = dir.str();
    GameRunner runner(o);
    std::string error;
    EXPECT_FALSE(runner.Init(error));
    EXPECT_NE(error.find("http:// or https://"), std::string::npos) << error;
}

TEST(LeaderboardScene, TheBotsRunsGoOnlyToAServerOnThisMachine) {
    const struct {
        const char* url;
        bool here;
    } cases[] = {
        {"http://127.0.0.1:8080", true},   {"http://127.9.0.1", true},
        {"http://localhost:9000/b", true}, {"http://LocalHost", true},
        {"http://[::1]:9000", true},       {"https://board.example.org", false},
        {"http://128.0.0.1", false},       {"http://127.0.0.1.example.org", false},
        {"http://127.0.0.256", false},     {"http://127.0.0", false},
        {"http://[::2]", false},           {"http://localhost.example.org", false},
        {"ftp://127.0.0.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpLeaderboard::OnThisMachine(c.url), c.here) << c.url;

    // A bot's run given a board on the network keeps to this device's board: its session is the
    // device's own, at once, and nothing is sent to the address.
    TempDir dir;
    const std::string trace = dir.str() + "/trace.jsonl";
    ProcessResult run =
        RunCommand(std::string(SNOWLINE_BINARY) +
                   " --headless --scene PlayScene --autopilot --seconds 3 --mute --leaderboard "
                   "https://board.example.org --data-dir " +
                   dir.str() + "/data --trace " + trace + " 2>&1");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("The bot plays: its runs stay on this device's board"), std::string::npos)
        << run.output;
    auto sessions = Events(ReadTrace(trace), "leaderboard", "op", "session");
    ASSERT_FALSE(sessions.empty());
    EXPECT_EQ(sessions.front().value("ok", false), true) << sessions.front().dump();
}

} // namespace
} // namespace sl::test
