// Contacts of the skier: obstacles and immortality, the edge slip, crash bookkeeping in the store,
// knock-downs by goats and edges, finish lines and the respawn.
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/store/Prefs.h"
#include "game/Layers.h"
#include "hazards/GoatController.h"
#include "online/LeaderBoard.h"
#include "skier/SkierWorld.h"
#include "ui/UIPlayScene.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

constexpr glm::vec3 kRow{4000, 1, 4}; // a trigger across the whole slope, one unit along it

GameObject& Row(Scene& s, const std::string& name, const std::string& tag, int layer, float y) {
    return SkierWorld::AddTrigger(s, name, tag, layer, {0, y, -1}, kRow);
}

// Units down the slope for a distance in meters.
float Units(float meters) {
    return meters / Player::kUnitsToMeters;
}

// Plays of a sound (the bank also traces the volume it sets each sound at start-up).
std::vector<Json> Plays(const std::vector<Json>& trace, const std::string& sound) {
    std::vector<Json> out;
    for (const Json& j : Events(trace, "sound", "name", sound))
        if (j["op"] == "play") out.push_back(j);
    return out;
}

// Steps until the state is `s` (at most `seconds`); returns whether it came.
bool RunUntil(SkierWorld& w, GameState s, double seconds = 60) {
    for (int i = 0; i < int(seconds * 60); ++i) {
        if (w.state() == s) return true;
        w.Frames(1);
    }
    return w.state() == s;
}

TEST(SkierObstacle, IgnoredWhileImmortalThenEndsTheRun) {
    struct Case {
        float y;      // where the obstacle row lies
        bool crashes; // reached after the 1.5 s of immortality
    } cases[] = {{-4, false}, {-Units(10), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        SkierWorld w([&](Scene& s) { Row(s, "rock", "Obstacle", layers::Obstacles, c.y); });
        w.Frames(2);
        w.StartRun();
        EXPECT_TRUE(w.player().isImmortal());
        w.Seconds(4);
        EXPECT_EQ(w.state() == GameState::levelGameOver, c.crashes);
        EXPECT_FALSE(w.player().isImmortal());
    }
}

TEST(SkierObstacle, TreeOutsidePlayIsIgnored) {
    // The skier glides back to its start across a tree row while idle after a respawn: nothing happens.
    SkierWorld w([&](Scene& s) { Row(s, "tree", "tree", layers::Obstacles, -Units(12)); });
    w.Frames(2);
    w.StartRun();
    ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 10));
    w.player().respawnGame();
    w.Seconds(3);
    EXPECT_EQ(w.state(), GameState::levelIdle);
}

TEST(SkierCrash, StoresBestAndGemsInTheSameCallAsTheStateChange) {
    struct Case {
        bool sessionKey;  // "sessionBeforeInterstitialAd" stored before the run
        int sessionAfter; // its value after the crash
    } cases[] = {{false, 1}, {true, 6}};
    for (const Case& c : cases) {
        SkierWorld w(
            [&](Scene& s) {
                for (int i = 0; i < 3; ++i)
                    SkierWorld::AddGemRow(s, -Units(3) - float(i) * 3);
                Row(s, "rock", "Obstacle", layers::Obstacles, -Units(24));
            },
            SkierWorld::kWideSlope,
            [&](Engine& e) {
                e.prefs().SetInt("inGameCurrency", 40);
                if (c.sessionKey) e.prefs().SetInt("sessionBeforeInterstitialAd", 5);
            });
        int32_t storedBest = -1, storedGems = -1, storedSession = -1;
        float distance = -1;
        // Registered after the skier's handler: sees the store as the skier's handler left it.
        GameManager::OnGameStateChanged.Add(&w.player(), [&](GameState s) {
            if (s != GameState::levelGameOver || storedBest >= 0) return;
            Prefs& p = w.e().prefs();
            storedBest = p.GetInt("highScore");
            storedGems = p.GetInt("inGameCurrency");
            storedSession = p.GetInt("sessionBeforeInterstitialAd");
            distance = w.player().getDistance();
        });
        w.Frames(2);
        w.StartRun();
        ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 10));
        EXPECT_GE(distance, 23);
        EXPECT_EQ(storedBest, int32_t(distance));
        EXPECT_EQ(storedGems, 43);
        EXPECT_EQ(storedSession, c.sessionAfter);
        EXPECT_EQ(w.player().getInGameCurrencyRun(), 3);
    }
}

TEST(SkierCrash, EndOfRunStopsTheCarvingSoundAndSubmitsOnce) {
    SkierWorld w([&](Scene& s) { Row(s, "rock", "Obstacle", layers::Obstacles, -Units(20)); });
    LeaderBoard& board = w.e().activeScene().CreateObject("board").AddComponent<LeaderBoard>();
    w.Frames(2);
    w.StartRun();
    ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 10));
    const int64_t crashed = w.frame();
    w.Seconds(2);
    EXPECT_EQ(board.submissions(), 1);
    auto trace = w.Trace();
    auto submits = Events(trace, "leaderboard", "op", "submit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(submits[0]["score"].get<int>(), int(w.player().getDistance()));
    EXPECT_EQ(Plays(trace, "gameOver").size(), 2u) << "the crash and the crash on landing";
    // The crash on landing follows once, in the frame after the end-of-run step.
    int landings = 0;
    for (const Json& j : Events(trace, "shake"))
        if (j["f"].get<int64_t>() >= crashed - 1) ++landings;
    EXPECT_EQ(landings, 2);
    bool stopped = false;
    for (const Json& j : Events(trace, "sound", "name", "turning"))
        if (j["op"] == "stop") stopped = true;
    EXPECT_TRUE(stopped);
}

TEST(SkierEdgeSlip, CarvingOffTheSideSlidesForOneAndAHalfSecondsThenStops) {
    // A course 24 units wide; released after the start, the skier swings to +X and leaves it.
    SkierWorld w({}, 24);
    w.Frames(2);
    w.StartRun();
    ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 20));
    const int64_t slipFrame = w.frame() - 1;
    EXPECT_GT(w.player().transform().position().x, 11);
    // The slide: faster every frame, for 1.5 s.
    float lastY = w.player().transform().position().y, lastStep = 0;
    int accelerating = 0;
    for (int i = 0; i < 80; ++i) {
        w.Frames(1);
        const float y = w.player().transform().position().y;
        const float step = lastY - y;
        if (step > lastStep + 1e-4f) ++accelerating;
        lastStep = step;
        lastY = y;
    }
    EXPECT_GE(accelerating, 75);
    w.Seconds(0.5);
    EXPECT_FLOAT_EQ(w.player().movementSpeed, 0);
    const glm::vec3 stopped = w.player().transform().position();
    w.Seconds(1);
    EXPECT_EQ(w.player().transform().position(), stopped);
    auto trace = w.Trace();
    for (const char* sound : {"swish", "help_voice"}) {
        auto plays = Plays(trace, sound);
        ASSERT_EQ(plays.size(), 1u) << sound;
        EXPECT_EQ(plays[0]["f"].get<int64_t>(), slipFrame);
    }
    bool trailOff = false;
    for (const Json& j : Events(trace, "fx", "object", "trail"))
        if (j["op"] == "emit-off" && j["f"].get<int64_t>() == slipFrame) trailOff = true;
    EXPECT_TRUE(trailOff);
}

// A continue sets off again where the run ended, across the slope at the line of the last segment
// marker passed (the camera saw the skier last there, and the course uphill of it has gone back to
// the pool), and its distance goes on from the meters the run had.
TEST(SkierRespawn, GoesOnFromWhereTheRunEndedOnTheLineOfTheLastMarker) {
    struct Case {
        bool viaKey;  // the "s" key instead of the respawn call
        int triggers; // segment triggers passed before the crash
    } cases[] = {{false, 0}, {false, 2}, {true, 2}};
    const glm::vec3 markers[] = {{3, -Units(8), 0}, {-2, -Units(16), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.triggers);
        SkierWorld w([&](Scene& s) {
            for (int i = 0; i < c.triggers; ++i) {
                GameObject& t = Row(s, "spawn", "SpawnGround", layers::Triggers, markers[i].y + 4);
                GameObject& m = s.CreateObject("respawnPoint", &t.transform());
                m.transform().SetPosition(markers[i]);
            }
            Row(s, "rock", "Obstacle", layers::Obstacles, -Units(24));
        });
        w.Frames(2);
        w.StartRun();
        ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 10));
        const glm::vec3 ended = w.player().transform().position();
        const float meters = w.player().getDistance();
        w.Frames(5);
        if (c.viaKey) {
            w.KeyDown(Key::S);
            w.Frames(1);
            w.KeyUp(Key::S);
        } else {
            w.player().respawnGame();
        }
        EXPECT_EQ(w.state(), GameState::levelIdle);
        w.Seconds(3);
        const float lineX = c.triggers ? markers[c.triggers - 1].x : 0.0f;
        const glm::vec3 p = w.player().transform().position();
        EXPECT_LT(glm::distance(glm::vec2(p), glm::vec2(lineX, ended.y)), Player::kGlideArrival);
        EXPECT_FLOAT_EQ(w.player().heading(), 0);
        EXPECT_EQ(w.player().getDistance(), meters) << "kept while the run waits";
        w.StartRun();
        EXPECT_EQ(w.state(), GameState::levelPlay);
        w.Frames(1);
        EXPECT_EQ(w.player().getDistance(), meters) << "the first distance shown is the run's";
        w.Seconds(1);
        EXPECT_GT(w.player().getDistance(), meters);
        EXPECT_LT(w.player().getDistance(), meters + 6);
    }
}

// A continued run has a moment of grace: for three seconds from the moment it goes on nothing ends
// it, neither an obstacle (past the start's own 1.5 s) nor the avalanche; after that they do again.
TEST(SkierRespawn, NothingEndsAContinuedRunDuringItsGrace) {
    for (const char* tag : {"Obstacle", "Avalanche"}) {
        SCOPED_TRACE(tag);
        const float first = -Units(24);
        SkierWorld w([&](Scene& s) {
            Row(s, "rock", "Obstacle", layers::Obstacles, first);
            Row(s, "inGrace", tag, layers::Obstacles, first - 20); // reached about 2 s after going on
            Row(s, "afterGrace", tag, layers::Obstacles, first - 70);
        });
        w.Frames(2);
        w.StartRun();
        ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 10));
        w.player().respawnGame();
        EXPECT_TRUE(w.player().inContinueGrace());
        w.Seconds(2);
        w.StartRun();
        ASSERT_EQ(w.state(), GameState::levelPlay);
        const int64_t goneOn = w.frame();
        ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 15));
        const float endedAt = w.player().transform().position().y;
        EXPECT_LT(endedAt, first - 60) << "the row met during the grace let it through";
        EXPECT_GT(double(w.frame() - goneOn) / 60.0, Player::kContinueGraceSeconds);
        EXPECT_FALSE(w.player().inContinueGrace());
    }
}

TEST(SkierRespawn, AStartDuringTheGlideIsKeptUntilTheGlideEnds) {
    for (double pressAt : {0.1, 0.6}) {
        SCOPED_TRACE(pressAt);
        SkierWorld w([&](Scene& s) { Row(s, "rock", "Obstacle", layers::Obstacles, -Units(24)); });
        w.Frames(2);
        w.StartRun();
        ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 10));
        const float meters = w.player().getDistance();
        w.player().respawnGame();
        const glm::vec3 goal = w.player().respawnPoint();
        w.Seconds(pressAt);
        ASSERT_GT(glm::distance(glm::vec2(w.player().transform().position()), glm::vec2(goal)), 2)
            << "still gliding";
        w.StartRun();
        EXPECT_EQ(w.state(), GameState::levelIdle) << "the start waits for the glide";
        ASSERT_TRUE(RunUntil(w, GameState::levelPlay, 5));
        EXPECT_LT(glm::distance(glm::vec2(w.player().transform().position()), glm::vec2(goal)), 1.0f)
            << "the run starts at the respawn point";
        w.Seconds(2);
        EXPECT_GT(w.player().getDistance(), meters + 5) << "the glide no longer holds the skier back";
    }
}

} // namespace
} // namespace sl::test
