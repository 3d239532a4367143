// A run played with the server unreachable and sent when it answers again: far past what the clock
// since the new session allows, its record vouches for it, and the server ranks what its replay of the
// record reaches.
#include "app/GameRunner.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "game/GameManager.h"
#include "server/LeaderboardTestSupport.h"
#include "skier/Player.h"
#include "support/TraceLog.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace sl::test {
namespace {

constexpr double kWaitSeconds = 60; // wall time; a bound for the worker's answers, never an expectation

TEST(LeaderboardOffline, ARunPastSixtyMetresKeptOfflineIsRankedWhenSentLater) {
    Log::SetQuiet(true);
    const int port = FreeLoopbackPort();
    TempDir dir;
    Options o;
    o.headless = true;
    o.scene = "PlayScene";
    o.seed = 3;
    o.autopilot = true;
    o.dataDir = (dir.path / "data").string();
    o.leaderboardUrl = "http://127.0.0.1:" + std::to_string(port);
    GameRunner game(o);
    std::string err;
    ASSERT_TRUE(game.Init(err)) << err;

    // Offline: runs end and their scores are kept, until one of 68 m or more has ended.
    int best = 0;
    for (int64_t i = 0; i < 60 * 60 * 5 && best < 68; ++i) {
        game.Step();
        GameManager* gm = GameManager::Instance;
        if (gm && gm->state == GameState::levelGameOver) best = std::max(best, game.Distance());
    }
    ASSERT_GE(best, 68) << "the bot never ran 68 m";
    game.StepFrames(120); // the run's end is booked and kept

    TempDir serverDir;
    // Deadlines far past what a replay takes even in a sanitizer build: this is about the score kept.
    ServerProcess server({"--listen", "127.0.0.1:" + std::to_string(port), "--db", serverDir.str() + "/b.db",
                          "--replay-deadline", "60", "--store-deadline", "120"},
                         serverDir.str() + "/server.log");
    ASSERT_EQ(server.port(), port) << server.Log();
    auto client = server.Client();
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
    int64_t ranked = -1;
    while (std::chrono::steady_clock::now() < until) {
        // Asked a few times a second only: the server limits requests per address.
        for (int i = 0; i < 60; ++i) {
            game.Step();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        Answer top = Call(*client, "GET", "/v1/boards/LiveLeader/top");
        if (top.status == 200 && !top.body["entries"].empty()) {
            ranked = top.body["entries"][0]["score"].get<int64_t>();
            if (ranked >= best) break;
        }
    }
    EXPECT_GE(ranked, best) << server.Log();
    auto metrics = client->Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("snowline_replay_matched_total "), std::string::npos);
    EXPECT_EQ(metrics->body.find("snowline_replay_refused_total{reason=\"mismatch\"} 0"),
              metrics->body.find("snowline_replay_refused_total{reason=\"mismatch\"}"))
        << "no run of this game was refused as not matching its replay";
}

} // namespace
} // namespace sl::test
