// The skier keeps the player's progress, counts every gem and run once, and never leaves the player
// stuck; each test is the scenario that would show the fault.
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/store/Prefs.h"
#include "game/Layers.h"
#include "hazards/GoatController.h"
#include "online/LeaderBoard.h"
#include "skier/SkierWorld.h"
#include "ui/UIPlayScene.h"

#include <cmath>
#include <gtest/gtest.h>

namespace sl::test {
namespace {

constexpr glm::vec3 kRow{4000, 1, 4}; // across the whole slope, one unit along it

float Units(float meters) {
    return meters / Player::kUnitsToMeters;
}

GameObject& Row(Scene& s, const std::string& tag, int layer, float y) {
    return SkierWorld::AddTrigger(s, tag, tag, layer, {0, y, -1}, kRow);
}

GameObject& Goat(Scene& s, float y) {
    GameObject& goat = s.CreateObject("goatSetUp");
    goat.AddComponent<GoatController>();
    GameObject& hit = Row(s, "goat", layers::Obstacles, y);
    hit.transform().SetParent(&goat.transform());
    return hit;
}

bool RunUntil(SkierWorld& w, GameState s, double seconds = 60) {
    for (int i = 0; i < int(seconds * 60); ++i) {
        if (w.state() == s) return true;
        w.Frames(1);
    }
    return w.state() == s;
}

int StateCount(const std::vector<Json>& trace, const char* state) {
    return int(Events(trace, "state", "state", state).size());
}

// Rewarded gems after a crash are added to what the skier knows, so the run's gems (already stored
// at the crash) are not counted a second time at the next crash.
TEST(SkierRobustness, GemRewardDoesNotCountTheRunsGemsTwice) {
    std::vector<GameObject*> gems;
    SkierWorld w(
        [&](Scene& s) {
            for (int i = 0; i < 5; ++i)
                gems.push_back(&SkierWorld::AddGemRow(s, -Units(4) - float(i) * 4));
            Row(s, "Obstacle", layers::Obstacles, -Units(24));
            // The continued run sets off where the first ended and ends at the next row.
            Row(s, "Obstacle", layers::Obstacles, -Units(48));
            s.CreateObject("ui").AddComponent<UIPlayScene>();
        },
        SkierWorld::kWideSlope, [](Engine& e) { e.prefs().SetInt("inGameCurrency", 10); });
    UIPlayScene* ui = w.e().FindObjectOfType<UIPlayScene>();
    ui->playerController = &w.player();
    Prefs& store = w.e().prefs();
    w.Frames(2);
    w.StartRun();
    ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 10));
    EXPECT_EQ(store.GetInt("inGameCurrency"), 15);
    ui->rewardGems();
    EXPECT_EQ(store.GetInt("inGameCurrency"), 115);
    for (GameObject* g : gems)
        g->SetActive(false); // the second run passes no gems
    w.Seconds(1);
    w.player().respawnGame();
    w.Seconds(2);
    w.StartRun();
    ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 10));
    EXPECT_EQ(store.GetInt("inGameCurrency"), 115);
    EXPECT_EQ(w.player().getInGameCurrencyRun(), 5);
}

// A continue after a goat knock-down brings the skier back on its skis: the run goes on.
TEST(SkierRobustness, ContinueAfterGoatKnockDownRunsAgain) {
    GameObject* goat = nullptr;
    SkierWorld w([&](Scene& s) {
        GameObject& spawn = Row(s, "SpawnGround", layers::Triggers, -Units(56));
        GameObject& marker = s.CreateObject("respawnPoint", &spawn.transform());
        marker.transform().SetPosition({0, -Units(57), 0});
        goat = &Goat(s, -Units(60));
    });
    w.Frames(2);
    w.StartRun();
    ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 30));
    w.Seconds(2);
    ASSERT_TRUE(w.player().isKnockedDown());
    Rigidbody* rb = w.player().gameObject().GetComponent<Rigidbody>();
    EXPECT_FALSE(rb->isKinematic());
    // The goat has run off; the continue (the reward's respawn) and a new start.
    goat->transform().parent()->SetPosition({0, 1000, 0});
    w.player().respawnGame();
    EXPECT_FALSE(w.player().isKnockedDown());
    EXPECT_TRUE(rb->isKinematic());
    EXPECT_FALSE(rb->useGravity());
    EXPECT_TRUE(rb->collider()->isTrigger);
    EXPECT_FALSE(w.player().gameObject().FindChild("goatCrash")->activeSelf());
    w.Seconds(3);
    w.StartRun();
    w.Seconds(3);
    EXPECT_EQ(w.state(), GameState::levelPlay);
    const float d = w.player().getDistance();
    EXPECT_GT(d, 60);
    w.Seconds(1);
    EXPECT_GT(w.player().getDistance(), d);
    EXPECT_NEAR(w.player().transform().position().z, SkierWorld::kSnowTop, 1e-4);
}

// A knock-down that ends the run still ends it like a crash: the carving sound stops, the score goes
// to the leaderboard, once.
TEST(SkierRobustness, GoatKnockDownSubmitsOnceAndStopsTheCarvingSound) {
    SkierWorld w([&](Scene& s) { Goat(s, -Units(20)); });
    LeaderBoard& board = w.e().activeScene().CreateObject("board").AddComponent<LeaderBoard>();
    w.Frames(2);
    w.StartRun();
    ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 10));
    w.Seconds(3);
    EXPECT_EQ(board.submissions(), 1);
    auto trace = w.Trace();
    auto submits = Events(trace, "leaderboard", "op", "submit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_GE(submits[0]["score"].get<int>(), 19);
    int stops = 0;
    for (const Json& j : Events(trace, "sound", "name", "turning"))
        if (j["op"] == "stop") ++stops;
    EXPECT_EQ(stops, 1);
}

// An edge knock-down leaves the run in play; if nothing ends it, it ends by itself 3 s later.
TEST(SkierRobustness, LoneEdgeKnockDownEndsTheRunAfterThreeSeconds) {
    SkierWorld w([&](Scene& s) { Row(s, "edge", layers::Obstacles, -Units(20)); });
    w.Frames(2);
    w.StartRun();
    for (int i = 0; i < 600 && !w.player().isKnockedDown(); ++i)
        w.Frames(1);
    ASSERT_TRUE(w.player().isKnockedDown());
    const int64_t knocked = w.frame() - 1;
    EXPECT_EQ(w.state(), GameState::levelPlay);
    w.Seconds(2.9);
    EXPECT_EQ(w.state(), GameState::levelPlay);
    w.Seconds(0.2);
    EXPECT_EQ(w.state(), GameState::levelGameOver);
    w.Seconds(1);
    auto trace = w.Trace();
    auto overs = Events(trace, "state", "state", "levelGameOver");
    ASSERT_EQ(overs.size(), 1u);
    EXPECT_NEAR(double(overs[0]["f"].get<int64_t>() - knocked), 180, 2);
}

// A second game-over signal for the same run changes the state again but counts the run once.
TEST(SkierRobustness, TreeCrashThenGoatCountsTheRunOnce) {
    GameObject* goat = nullptr;
    SkierWorld w([&](Scene& s) {
        Row(s, "tree", layers::Obstacles, -Units(20));
        goat = &Goat(s, 500);
    });
    w.Frames(2);
    w.StartRun();
    ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 10));
    w.Seconds(1);
    const glm::vec3 at = w.player().transform().position();
    goat->transform().SetPosition({0, at.y, -1});
    w.Seconds(1);
    EXPECT_TRUE(w.player().isKnockedDown());
    EXPECT_EQ(w.e().prefs().GetInt("sessionBeforeInterstitialAd"), 1);
    auto trace = w.Trace();
    EXPECT_GE(StateCount(trace, "levelGameOver"), 2);
    EXPECT_EQ(Events(trace, "pref", "key", "sessionBeforeInterstitialAd").size(), 1u);
}

// One run end, one submission: neither a second signal of the same end nor a goat reaching the
// skier that waits after a continue reaches the leaderboard again. The run played on after the next
// start is a new submission.
TEST(SkierRobustness, AGoatHittingTheWaitingSkierAfterAContinueSubmitsNothingMore) {
    GameObject* goat = nullptr;
    SkierWorld w([&](Scene& s) {
        Row(s, "tree", layers::Obstacles, -Units(20));
        // The continued run sets off where the first ended and ends at the next row.
        Row(s, "tree", layers::Obstacles, -Units(20) - 100);
        goat = &Goat(s, 500);
    });
    LeaderBoard& board = w.e().activeScene().CreateObject("board").AddComponent<LeaderBoard>();
    w.Frames(2);
    w.StartRun();
    ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 10));
    w.Seconds(1);
    EXPECT_EQ(board.submissions(), 1);
    GameManager::Instance->UpdateGameState(GameState::levelGameOver); // a second signal of the same end
    w.Seconds(1);
    EXPECT_EQ(board.submissions(), 1) << "a second signal of the same end was submitted again";
    w.player().respawnGame();
    w.Seconds(3);
    ASSERT_EQ(w.state(), GameState::levelIdle);
    const glm::vec3 at = w.player().transform().position();
    goat->transform().SetPosition({0, at.y, -1});
    w.Seconds(2);
    // The continue's grace holds while the skier waits: the goat ends nothing and submits nothing.
    EXPECT_FALSE(w.player().isKnockedDown());
    EXPECT_EQ(w.state(), GameState::levelIdle);
    EXPECT_EQ(board.submissions(), 1) << "the same run was submitted again";
    goat->transform().SetPosition({0, 1000, -1});
    w.player().respawnGame();
    w.Seconds(3);
    w.StartRun();
    ASSERT_TRUE(RunUntil(w, GameState::levelPlay, 2));
    ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 20)) << "the continued run met nothing";
    EXPECT_LT(w.player().transform().position().y, -Units(20) - 95) << "it ended before the next row";
    w.Seconds(1);
    EXPECT_EQ(board.submissions(), 2);
}

// A gem that chases the skier after its pickup and catches up once it has stopped is not counted
// again.
TEST(SkierRobustness, ChasingGemCountsOnce) {
    SkierWorld w([&](Scene& s) {
        SkierWorld::AddGemRow(s, -Units(10));
        Row(s, "Obstacle", layers::Obstacles, -Units(10) - 12);
    });
    w.Frames(2);
    w.StartRun();
    ASSERT_TRUE(RunUntil(w, GameState::levelGameOver, 10));
    EXPECT_EQ(w.player().getInGameCurrencyRun(), 1);
    w.Seconds(6); // the gem reaches the stopped skier, bursts, and is reset
    EXPECT_EQ(w.player().getInGameCurrencyRun(), 1);
    EXPECT_EQ(w.e().prefs().GetInt("inGameCurrency"), 1);
    auto trace = w.Trace();
    int pickups = 0;
    for (const Json& j : Events(trace, "sound", "name", "pickup"))
        if (j["op"] == "play") ++pickups;
    EXPECT_EQ(pickups, 1) << "the gem did reach the skier";
}

// Reaching a finish line keeps the run's best and gems, as a game over does.
TEST(SkierRobustness, FinishLineStoresBestAndGems) {
    SkierWorld w([&](Scene& s) {
        for (int i = 0; i < 12; ++i)
            SkierWorld::AddGemRow(s, -Units(10) - float(i) * Units(20));
        Row(s, "FinishLine", layers::Triggers, -Units(301.5f));
    });
    float finishDistance = -1;
    GameManager::OnGameStateChanged.Add(&w.player(), [&](GameState s) {
        if (s == GameState::levelFinished && finishDistance < 0) finishDistance = w.player().getDistance();
    });
    w.Frames(2);
    w.StartRun();
    ASSERT_TRUE(RunUntil(w, GameState::levelFinished, 90));
    w.Seconds(4);
    Prefs& store = w.e().prefs();
    EXPECT_GE(finishDistance, 300);
    EXPECT_EQ(store.GetInt("highScore"), int32_t(finishDistance));
    EXPECT_EQ(store.GetInt("inGameCurrency"), 12);
    EXPECT_FALSE(store.HasKey("sessionBeforeInterstitialAd")) << "a finish is not a game over";
}

// A hundred-meter mark fires when the distance reaches or passes it; normal frames are unchanged.
TEST(SkierRobustness, HundredMeterMarkSkippedByALongFrameStillShows) {
    struct Case {
        std::vector<int> distances;
        int firstMarkAt;  // distance of the frame showing "100 meter!"
        int secondMarkAt; // ... and "200 meter!"
    };
    std::vector<int> skip = {99};
    for (int d = 101; d <= 200; ++d)
        skip.push_back(d);
    std::vector<int> steady;
    for (int d = 98; d <= 200; ++d)
        steady.push_back(d);
    const Case cases[] = {{skip, 101, 200}, {steady, 100, 200}};
    for (const Case& c : cases) {
        SkierWorld w;
        w.Frames(2);
        w.StartRun();
        std::vector<std::pair<int64_t, int>> frames; // frame, distance set for it
        for (int d : c.distances) {
            // The run step reads the distance before it moves the skier.
            w.player().transform().SetPosition({0, -(float(d) + 0.5f) / Player::kUnitsToMeters, 0});
            frames.push_back({w.frame(), d});
            w.Frames(1);
            ASSERT_EQ(int(w.player().getDistance()), d);
        }
        auto trace = w.Trace();
        auto distanceAt = [&](const Json& j) {
            for (auto& [f, d] : frames)
                if (f == j["f"].get<int64_t>()) return d;
            return -1;
        };
        auto first = Events(trace, "message", "text", "100 meter!");
        auto second = Events(trace, "message", "text", "200 meter!");
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(distanceAt(first[0]), c.firstMarkAt);
        EXPECT_EQ(distanceAt(second[0]), c.secondMarkAt);
    }
}

} // namespace
} // namespace sl::test
