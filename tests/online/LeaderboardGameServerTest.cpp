// The whole game, headless, on the project's own snowline-leaderboard: the server is killed during a
// run and comes back on the same address and database; the run's score arrives once and shows on the
// board without a new scene, the typed name reaches the board, and the device secret never reaches the
// trace. A new best is on the board the player opens next; a board that started offline comes back.
#include "app/GameRunner.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "online/LeaderBoard.h"
#include "online/LeaderboardService.h"
#include "server/LeaderboardTestSupport.h"
#include "skier/Player.h"
#include "support/TraceLog.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <thread>

namespace sl::test {
namespace {

constexpr double kWaitSeconds = 20; // wall time; a bound for the worker's answers, never an expectation

struct GameOnServer {
    TempDir dir;
    Options options;
    std::unique_ptr<GameRunner> runner;

    // `seed` prepares the data folder before the game starts; `script` is the player's input.
    explicit GameOnServer(int port, const std::function<void(const std::string&)>& seed = {},
                          const std::string& script = "1.5 key space down\n1.6 key space up\n") {
        Log::SetQuiet(true);
        if (seed) seed((dir.path / "data").string());
        options.headless = true;
        options.scene = "PlayScene";
        options.dataDir = (dir.path / "data").string();
        options.tracePath = (dir.path / "trace.jsonl").string();
        options.leaderboardUrl = "http://127.0.0.1:" + std::to_string(port);
        options.inputFile = dir.File("input.txt", script);
        runner = std::make_unique<GameRunner>(options);
        std::string err;
        EXPECT_TRUE(runner->Init(err)) << err;
    }
    Engine& e() { return runner->engine(); }
    GameObject* Object(const std::string& name) {
        for (auto& o : e().activeScene().objects())
            if (o->name() == name) return o.get();
        return nullptr;
    }
    std::string TextOf(const std::string& name) {
        GameObject* go = Object(name);
        Text* t = go ? go->GetComponent<Text>() : nullptr;
        return t ? t->text() : "<none>";
    }
    // Steps frames with a little real time for the client's worker between them.
    bool Until(const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
        for (;;) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            runner->Step();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
};

nlohmann::json Top(const ServerProcess& server) {
    auto client = server.Client();
    auto res = client->Get("/v1/boards/LiveLeader/top?count=15");
    if (!res || res->status != 200) return nlohmann::json::object();
    return nlohmann::json::parse(res->body, nullptr, false);
}

std::string StoredSecret(const std::string& dataDir) {
    sqlite3* db = nullptr;
    std::string secret;
    if (sqlite3_open((dataDir + "/leaderboard.db").c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key='deviceSecret'", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            secret = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return secret;
}

TEST(LeaderboardOnItsServer, AKilledServerGetsTheRunsScoreOnceItIsBackAndTheNameReachesTheBoard) {
    TempDir serverDir;
    const std::string db = serverDir.str() + "/board.db";
    auto server =
        std::make_unique<ServerProcess>(std::vector<std::string>{"--db", db}, serverDir.str() + "/1.log");
    const int port = server->port();
    ASSERT_GT(port, 0) << server->Log();

    GameOnServer g(port);
    ASSERT_TRUE(g.Until([&] { return !g.e().prefs().GetString("PlayerID").empty(); })) << "no session";
    g.runner->StepFrames(30);

    // Killed mid-run: the run ends, its score is kept, the board says so, and the game goes on.
    server->Signal(SIGKILL);
    server->Wait();
    ASSERT_TRUE(g.Until([&] { return g.TextOf("ownRankText") == kLeaderboardOfflineText; }));
    GameObject* card = g.Object("playerName");
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(g.Until([&] { return card->activeInHierarchy(); })) << "the game-over sequence went on";
    const int meters = int(g.e().FindObjectOfType<Player>()->getDistance());

    // Back on the same address and database: the kept score arrives, once.
    server = std::make_unique<ServerProcess>(
        std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(port), "--db", db},
        serverDir.str() + "/2.log");
    ASSERT_EQ(server->port(), port) << server->Log();
    // Asked a few times a second only: the server limits requests per address.
    auto lastAsked = std::chrono::steady_clock::now();
    ASSERT_TRUE(g.Until([&] {
        if (std::chrono::steady_clock::now() - lastAsked < std::chrono::milliseconds(250)) return false;
        lastAsked = std::chrono::steady_clock::now();
        return Top(*server).value("entries", nlohmann::json::array()).size() == 1;
    })) << "the kept score never arrived";
    nlohmann::json top = Top(*server);
    EXPECT_EQ(top["entries"][0]["score"], meters);
    const std::string id = g.e().prefs().GetString("PlayerID");
    EXPECT_EQ(std::to_string(top["entries"][0]["playerId"].get<int64_t>()), id);
    // The board on the game-over screen shows the delivered score and is no longer offline, in the same
    // scene (no PLAY AGAIN).
    ASSERT_TRUE(g.Until([&] { return g.TextOf("playerNames") == "Player\n1. " + id + "\n"; }))
        << g.TextOf("playerNames");
    EXPECT_EQ(g.TextOf("playerScores"), "Score\n" + std::to_string(meters) + "\n");
    EXPECT_EQ(g.Object("playerName"), card) << "the scene was not loaded again";
    EXPECT_TRUE(card->activeInHierarchy());
    ASSERT_TRUE(g.Until([&] { return g.TextOf("ownRankText") == ""; })) << g.TextOf("ownRankText");

    ASSERT_TRUE(g.e().ui().SubmitText("playerNameInputField", "snow fox"));
    ASSERT_TRUE(g.Until([&] { return g.TextOf("playerNames") == "Player\n1. snow fox\n"; }))
        << g.TextOf("playerNames");
    EXPECT_EQ(g.TextOf("playerScores"), "Score\n" + std::to_string(meters) + "\n");
    g.runner->StepFrames(60);
    const std::string secret = StoredSecret(g.options.dataDir);
    g.runner.reset();

    auto trace = ReadTrace(g.options.tracePath);
    auto submits = Events(trace, "leaderboard", "op", "submit");
    ASSERT_EQ(submits.size(), 2u) << "the kept send and the resend";
    EXPECT_TRUE(submits[0]["kept"].get<bool>());
    EXPECT_TRUE(submits[1]["resent"].get<bool>());
    EXPECT_TRUE(submits[1]["accepted"].get<bool>());
    ASSERT_GE(secret.size(), 32u);
    std::ifstream in(g.options.tracePath);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str().find(secret), std::string::npos) << "the device secret is in the trace";
    EXPECT_EQ(all.str().find("Bearer"), std::string::npos);
}

// A player on the server as the tests make one: a session for a secret, a name, a score.
struct SeededPlayer {
    int64_t id = 0;
    std::string token;
};
SeededPlayer Seed(httplib::Client& client, const std::string& secret, const std::string& name, int score) {
    SeededPlayer p;
    Answer s = Call(client, "POST", "/v1/session", nlohmann::json{{"deviceSecret", secret}}.dump());
    EXPECT_EQ(s.status, 200) << s.raw;
    if (s.status != 200) return p;
    p.id = s.body["playerId"];
    p.token = s.body["token"];
    if (!name.empty()) {
        EXPECT_EQ(Call(client, "POST", "/v1/name", nlohmann::json{{"name", name}}.dump(), p.token).status,
                  200);
    }
    Answer sent =
        Call(client, "POST", "/v1/scores",
             nlohmann::json{
                 {"board", "LiveLeader"}, {"score", score}, {"runId", "seed-run-" + std::to_string(score)}}
                 .dump(),
             p.token);
    EXPECT_EQ(sent.status, 200) << sent.raw;
    return p;
}

TEST(LeaderboardOnItsServer, ANewBestOfRankOneIsAtTheTopOfTheBoardThePlayerOpensNext) {
    TempDir serverDir;
    ServerProcess server({"--db", serverDir.str() + "/board.db"}, serverDir.str() + "/server.log");
    ASSERT_GT(server.port(), 0) << server.Log();
    auto client = server.Client();
    Seed(*client, "seed-device-ann-0123456789", "ann", 3);
    Seed(*client, "seed-device-bo-0123456789", "bo", 2);
    // The player's own earlier best, 1 m, under the device secret the game finds in its file.
    SeededPlayer me;
    GameOnServer g(server.port(), [&](const std::string& dataDir) {
        sqlite3* db = OpenLeaderboardFile(dataDir);
        const std::string secret = DeviceSecret(db);
        sqlite3_close(db);
        me = Seed(*client, secret, "", 1);
    });
    const std::string mine = "3. " + std::to_string(me.id);
    ASSERT_TRUE(g.Until([&] { return g.TextOf("playerNames") == "Player\n1. ann\n2. bo\n" + mine + "\n"; }))
        << "the board at the start: " << g.TextOf("playerNames");

    GameObject* card = g.Object("playerName");
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(g.Until([&] { return card->activeInHierarchy(); })) << "the run ends on the game-over screen";
    const int meters = int(g.e().FindObjectOfType<Player>()->getDistance());
    ASSERT_GT(meters, 3) << "the run must beat the board's best for this test";

    // Opened from the game-over screen, the board has the run at the top and the others below.
    const std::string top = "Player\n1. " + std::to_string(me.id) + "\n2. ann\n3. bo\n";
    ASSERT_TRUE(g.Until([&] { return g.TextOf("playerNames") == top; })) << g.TextOf("playerNames");
    GameObject* opener = g.Object("LeaderboardButton");
    ASSERT_TRUE(opener && opener->activeInHierarchy());
    opener->GetComponent<Button>()->Click();
    g.runner->StepFrames(2);
    EXPECT_TRUE(g.Object("LeaderboardPanel")->activeInHierarchy());
    EXPECT_EQ(g.TextOf("playerNames"), top);
    EXPECT_EQ(g.TextOf("playerScores"), "Score\n" + std::to_string(meters) + "\n3\n2\n");
    EXPECT_EQ(g.TextOf("ownRankText"), "") << "the player's place is in the list";
    EXPECT_EQ(g.TextOf("emptyBoardText"), "");
}

TEST(LeaderboardOnItsServer, ABoardThatStartedOfflineComesBackWhenTheServerAnswers) {
    TempDir serverDir;
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    GameOnServer g(port, {}, "# the player stays on the start screen\n");
    ASSERT_TRUE(g.Until([&] { return g.TextOf("ownRankText") == kLeaderboardOfflineText; }))
        << "no server: the board says it is offline";
    EXPECT_EQ(g.TextOf("playerNames"), "Player\n");
    // Asked again, in vain, a few times.
    const double until = g.e().time.time + 3 * LeaderBoard::kOfflineRefreshSeconds;
    ASSERT_TRUE(g.Until([&] { return g.e().time.time >= until; }));

    ServerProcess server(
        {"--listen", "127.0.0.1:" + std::to_string(port), "--db", serverDir.str() + "/board.db"},
        serverDir.str() + "/server.log");
    ASSERT_EQ(server.port(), port) << server.Log();
    ASSERT_TRUE(g.Until([&] { return g.TextOf("ownRankText") != kLeaderboardOfflineText; }))
        << "the board still says offline";
    EXPECT_EQ(g.TextOf("emptyBoardText"), LeaderBoard::kNoRunsText) << "an empty board says so";
    EXPECT_EQ(g.TextOf("playerNames"), "Player\n");
    EXPECT_EQ(g.TextOf("ownRankText"), "");

    g.runner.reset();
    auto trace = ReadTrace(g.options.tracePath);
    size_t lists = 0, failures = 0;
    for (const nlohmann::json& j : Events(trace, "leaderboard", "op", "list"))
        if (!j.contains("own")) ++lists;
    for (const nlohmann::json& j : Events(trace, "log"))
        if (j.value("text", "").starts_with("Failed")) ++failures;
    EXPECT_GE(lists, 3u) << "asked at the start, again while offline, and once the server answers";
    EXPECT_EQ(failures, 1u) << "the board's failures while offline are said once";
}

// A damaged leaderboard file is made anew with the device key the progress store keeps a copy of, so
// the device stays the same player on the server; the copy never reaches the trace.
TEST(LeaderboardOnItsServer, ADamagedLeaderboardFileIsMadeAnewWithTheStoresCopyOfTheDeviceKey) {
    TempDir serverDir;
    ServerProcess server({"--db", serverDir.str() + "/board.db"}, serverDir.str() + "/1.log");
    ASSERT_GT(server.port(), 0) << server.Log();

    auto first = std::make_unique<GameOnServer>(server.port());
    ASSERT_TRUE(first->Until([&] { return !first->e().prefs().GetString("PlayerID").empty(); }))
        << "no session";
    const std::string id = first->e().prefs().GetString("PlayerID");
    const std::string data = first->options.dataDir;
    const std::string secret = StoredSecret(data);
    ASSERT_GE(secret.size(), 32u);
    first->runner.reset();

    GameOnServer second(server.port(), [&](const std::string& to) {
        std::filesystem::copy(data, to, std::filesystem::copy_options::recursive);
        for (const char* side : {"-wal", "-shm"})
            std::filesystem::remove(to + "/leaderboard.db" + side);
        std::ofstream(to + "/leaderboard.db", std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
        // The id the server gives is asked for again, to be compared.
        sqlite3* store = nullptr;
        if (sqlite3_open((to + "/snowline.db").c_str(), &store) == SQLITE_OK)
            sqlite3_exec(store, "DELETE FROM prefs WHERE key='PlayerID'", nullptr, nullptr, nullptr);
        sqlite3_close(store);
    });
    ASSERT_TRUE(second.Until([&] { return !second.e().prefs().GetString("PlayerID").empty(); }))
        << "no session after the file was made anew";
    EXPECT_EQ(second.e().prefs().GetString("PlayerID"), id) << "the server took the device for a new player";
    EXPECT_EQ(StoredSecret(second.options.dataDir), secret) << "a new key: a new player on the server";
    EXPECT_TRUE(std::filesystem::exists(second.options.dataDir + "/leaderboard.db.corrupt-1"));
    second.runner.reset();
    for (const std::string& trace : {first->options.tracePath, second.options.tracePath}) {
        std::ifstream in(trace);
        std::stringstream all;
        all << in.rdbuf();
        EXPECT_EQ(all.str().find(secret), std::string::npos) << "the device key is in " << trace;
    }
}

} // namespace
} // namespace sl::test
