// The server ranks a run by replaying its record on the game's own simulation: an honest run counts
// (a 68 m run sent long after the session began too), a record that does not match its score, is of
// another simulation version, or is not a record at all is refused with its own status and counted.
#include "app/GameRunner.h"
#include "game/GameManager.h"
#include "game/RunRecord.h"
#include "server/LeaderboardTestSupport.h"
#include "server/ServerLog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sl {
namespace {

using json = nlohmann::json;
using test::Answer;
using test::Call;

struct PlayedRun {
    RunRecord record;
    int32_t distance = 0;
};

// Plays headless with the bot until the first run past `atLeast` meters ends, and takes the session's
// record as the run ended, as the game does when it submits.
PlayedRun PlayUntilARunEnds(uint64_t seed, int32_t atLeast) {
    test::TempDir dir;
    Options o;
    o.headless = true;
    o.scene = "PlayScene";
    o.seed = seed;
    o.autopilot = true;
    o.dataDir = dir.str();
    PlayedRun played;
    GameRunner runner(o);
    std::string error;
    EXPECT_TRUE(runner.Init(error)) << error;
    for (int64_t i = 0; i < 60 * 60 * 5; ++i) {
        runner.Step();
        GameManager* gm = GameManager::Instance;
        if (gm && gm->state == GameState::levelGameOver && runner.Distance() >= atLeast) {
            EXPECT_TRUE(runner.recorder().Snapshot(played.record, true));
            played.distance = runner.Distance();
            return played;
        }
    }
    ADD_FAILURE() << "no run of " << atLeast << " m in five minutes";
    return played;
}

double Metric(httplib::Client& client, const std::string& name) {
    auto scraped = client.Get("/metrics");
    if (!scraped) return -1;
    size_t at = scraped->body.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::atof(scraped->body.c_str() + at + name.size() + 2);
}

TEST(LeaderboardReplay, RanksTheDistanceTheReplayReachesAndRefusesEveryForgery) {
    server::ServerLog::SetQuiet(true);
    const PlayedRun run = PlayUntilARunEnds(3, 68);
    ASSERT_GE(run.distance, 68);
    const std::string honest = ToBase64(run.record.Encode());

    test::TempDir dir;
    auto store = server::LeaderboardStore::Open(dir.str() + "/lb.db");
    server::ServerConfig config;
    config.api.addressPerSecond = 0;
    config.api.playerPerSecond = 0;
    // Deadlines far past what a replay takes even in a sanitizer build: this is about what is ranked.
    config.replay.maxSecondsPerRun = 60;
    config.replay.waitSeconds = 90;
    config.storeDeadline = std::chrono::milliseconds(120000);
    test::TestServer server(*store, config);
    auto client = server.Client();
    Answer session =
        Call(*client, "POST", "/v1/session", json{{"deviceSecret", std::string(32, 'a')}}.dump());
    ASSERT_EQ(session.status, 200) << session.raw;
    const std::string token = session.body["token"];
    auto submit = [&](int64_t score, const std::string& runId, const json& record) {
        json body{{"board", "LiveLeader"}, {"score", score}, {"runId", runId}};
        if (!record.is_null()) body["record"] = record;
        return Call(*client, "POST", "/v1/scores", body.dump(), token);
    };

    // Played offline and sent the moment the session opens: far past what the clock alone allows,
    // and the replay vouches for it.
    Answer kept = submit(run.distance, "run-offline-68", honest);
    ASSERT_EQ(kept.status, 200) << kept.raw;
    EXPECT_TRUE(kept.body["accepted"].get<bool>());
    EXPECT_EQ(kept.body["best"], run.distance);
    Answer again = submit(run.distance, "run-offline-68", honest);
    EXPECT_EQ(again.status, 200);
    EXPECT_TRUE(again.body["duplicate"].get<bool>()) << "the same run twice counts once";
    EXPECT_EQ(submit(run.distance, "run-no-record", json()).status, 422)
        << "without a record the clock's rule still holds";

    RunRecord otherVersion = run.record;
    otherVersion.simulationVersion = kSimulationVersion + 1;
    RunRecord fewerInputs = run.record;
    fewerInputs.events.resize(fewerInputs.events.size() / 2);
    const std::string bytes = run.record.Encode();
    struct Case {
        const char* what;
        int64_t score;
        json record;
        int status;
    };
    const Case cases[] = {
        {"an edited distance", run.distance + 40, honest, 422},
        {"edited inputs", run.distance, ToBase64(fewerInputs.Encode()), 422},
        {"another simulation version", run.distance, ToBase64(otherVersion.Encode()), 409},
        {"a truncated record", run.distance, ToBase64(bytes.substr(0, bytes.size() - 2)), 400},
        {"garbage", run.distance, "bm90IGEgcmVjb3Jk", 400},
        {"not base64", run.distance, "%%%%", 400},
        {"not text", run.distance, 12, 400},
        {"oversized", run.distance, std::string(70 * 1024, 'A'), 413},
    };
    int n = 0;
    for (const Case& c : cases) {
        Answer a = submit(c.score, "run-forged-" + std::to_string(100 + n++), c.record);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.raw;
        if (c.status == 409) {
            EXPECT_EQ(a.body["simulationVersion"], kSimulationVersion)
                << "the answer names the server's version";
            EXPECT_NE(a.body["error"].get<std::string>().find(std::to_string(kSimulationVersion)),
                      std::string::npos);
        }
        if (a.status == 413) client = server.Client(); // the server closes after a refused body
    }
    Answer top = Call(*client, "GET", "/v1/boards/LiveLeader/top");
    ASSERT_EQ(top.status, 200);
    ASSERT_EQ(top.body["entries"].size(), 1u) << top.raw;
    EXPECT_EQ(top.body["entries"][0]["score"], run.distance) << "no forged score reached the board";
    EXPECT_EQ(Metric(*client, "snowline_replay_refused_total{reason=\"mismatch\"}"), 2);
    EXPECT_EQ(Metric(*client, "snowline_replay_refused_total{reason=\"version\"}"), 1);
    EXPECT_EQ(Metric(*client, "snowline_replay_refused_total{reason=\"malformed\"}"), 3);
    EXPECT_EQ(Metric(*client, "snowline_replay_matched_total"), 2);
}

} // namespace
} // namespace sl
