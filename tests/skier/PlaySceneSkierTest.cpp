// The skier in the real play scene: its course, spawn triggers, camera and interface, driven through
// the game runner as a player or the autopilot would.
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "game/GameManager.h"
#include "skier/Player.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

// Plays the real play scene from start to finish, with input from a timed key script, the
// autopilot or direct key events. Most tests let a GameRun finish and then search its trace,
// matching events to poses by frame number. The respawn test steps a GameRunner itself, since it
// has to inspect live objects and change who is steering midway.
TEST(PlaySceneSkier, TracePoseWritesEveryFrame) {
    GameRun run("PlayScene");
    run.options.tracePose = true;
    run.Run(2, "0.5 key space down\n0.6 key space up\n");
    auto poses = Events(run.trace, "pose");
    // Two seconds at 60 frames a second give 120 poses, including those before the key press at
    // 0.5 s.
    ASSERT_EQ(poses.size(), 120u);
    for (const char* field : {"object", "x", "y", "z", "heading", "speed"})
        EXPECT_TRUE(poses.back().contains(field)) << field;
    EXPECT_EQ(poses.back()["object"], "Player");
    EXPECT_LT(poses.back()["y"].get<double>(), -5) << "the run has started";
    EXPECT_GT(poses.back()["speed"].get<double>(), Player::kStartSpeed);
}

TEST(PlaySceneSkier, CarvingOffTheCourseEndsInAnEdgeSlip) {
    // Released after the start, the skier swings to the right and rides off the course.
    GameRun run("PlayScene");
    run.options.tracePose = true;
    // The key is held for about one frame, just enough to start the run. Eight seconds leave room
    // for the slip and the 150 frames examined after it, provided the slip comes within about 5.5
    // s.
    run.Run(8, "0.5 key space down\n0.52 key space up\n");
    auto overs = Events(run.trace, "state", "state", "levelGameOver");
    ASSERT_FALSE(overs.empty());
    const int64_t f = overs.front()["f"];
    bool swish = false, help = false;
    for (const Json& j : Events(run.trace, "sound")) {
        // Both sounds must start in the very frame of the game over; stops and volume changes are
        // passed over.
        if (j["f"] != f || j["op"] != "play") continue;
        swish |= j["name"] == "swish";
        help |= j["name"] == "help_voice";
    }
    EXPECT_TRUE(swish);
    EXPECT_TRUE(help);
    // It slides on for 1.5 s, then stands.
    double yAtSlip = 0, yAfter = 0, yLater = 0, xAtSlip = 0;
    // The slide lasts 90 frames, so frame f + 95 is just past its end and f + 150 almost a second
    // later. A missing pose leaves its value at 0, which fails the checks below rather than
    // passing them.
    for (const Json& p : Events(run.trace, "pose")) {
        const int64_t pf = p["f"];
        if (pf == f) yAtSlip = p["y"], xAtSlip = p["x"];
        if (pf == f + 95) yAfter = p["y"];
        if (pf == f + 150) yLater = p["y"];
    }
    EXPECT_GT(std::fabs(xAtSlip), 11) << "off the side of the course";
    EXPECT_LT(yAfter, yAtSlip - 15);
    EXPECT_DOUBLE_EQ(yLater, yAfter);
}

TEST(PlaySceneSkier, RespawnKeyGlidesBackToTheLastSpawnTriggersMarker) {
    Log::SetQuiet(true);
    TempDir dir;
    Options o;
    o.headless = true;
    o.scene = "PlayScene";
    o.dataDir = dir.str();
    o.autopilot = true;
    GameRunner runner(o);
    std::string err;
    ASSERT_TRUE(runner.Init(err)) << err;
    runner.StepSeconds(20);
    Engine& e = runner.engine();
    ASSERT_EQ(GameManager::Instance->state, GameState::levelPlay);
    Player* player = e.FindObjectOfType<Player>();
    const float y = player->transform().position().y;
    // The marker of the lowest spawn trigger up the slope from the skier.
    const Transform* marker = nullptr;
    // This works out the expected marker from the scene alone, to compare with the skier's own
    // respawn point. Down the slope is -Y, so triggers already passed have a greater y, and the
    // lowest of them was passed last. With the skier at -230 and triggers at -100, -200 and -300,
    // the one at -200 is chosen.
    for (Scene* s : {&e.activeScene(), &e.persistentScene()})
        for (auto& go : s->objects())
            if (go->activeInHierarchy() && go->CompareTag("SpawnGround") &&
                go->transform().childCount() > 0) {
                const Transform* m = go->transform().GetChild(0);
                if (go->transform().position().y > y &&
                    (!marker || go->transform().position().y < marker->parent()->position().y))
                    marker = m;
            }
    ASSERT_NE(marker, nullptr);
    const glm::vec3 goal = marker->position();
    EXPECT_LT(glm::distance(player->respawnPoint(), goal), 1e-3f);
    // The player takes over: the "s" key.
    e.input().drivers.clear();
    // The key has to stay down across one step for the game to see the press; the state must be
    // idle right after that step, before the glide is over.
    e.input().KeyEvent(Key::S, true);
    runner.Step();
    e.input().KeyEvent(Key::S, false);
    EXPECT_EQ(GameManager::Instance->state, GameState::levelIdle);
    runner.StepSeconds(3);
    const glm::vec3 p = player->transform().position();
    // Only x and y are compared, and arrival means being within the glide's tolerance, not exactly
    // on the marker.
    EXPECT_LT(glm::distance(glm::vec2(p), glm::vec2(goal)), Player::kGlideArrival);
}

TEST(PlaySceneSkier, AutopilotRidesTheOpeningWavesWithoutACrash) {
    GameRun run("PlayScene");
    run.options.autopilot = true;
    run.Run(60);
    EXPECT_TRUE(Events(run.trace, "state", "state", "levelGameOver").empty());
    int wave = 0;
    for (const Json& j : Events(run.trace, "spawn"))
        wave = std::max(wave, j["wave"].get<int>());
    // A bot that never set off would have no game over either; reaching wave 4 shows that it
    // really rode the course.
    EXPECT_GE(wave, 4);
}

} // namespace
} // namespace sl::test
