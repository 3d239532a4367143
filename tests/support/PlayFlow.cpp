/*
 * Runs the game headless for a test: it fills a throwaway data folder, builds a runner on it and
 * steps frames on request. Taps go in through the input queue as touches, while crashes are set
 * straight on the game manager. Game objects are looked up afresh on each call, so they exist only
 * while the runner lives, and reading the trace ends it.
 */
#include "support/PlayFlow.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/store/Prefs.h"
#include "engine/ui/EventSystem.h"
#include "game/GameManager.h"
#include "skier/Player.h"
#include "ui/UIPlayScene.h"

#include <gtest/gtest.h>

namespace sl::test {

namespace {
constexpr int kTapFinger = 42;
}

Flow::Flow(FlowSetup setup) {
    Log::SetQuiet(true);
    dataDir = (dir.path / "data").string();
    if (!setup.storedInts.empty() || !setup.storedTexts.empty()) {
        auto prefs = Prefs::Open(dataDir);
        // Stored values must be written before the runner is built on the same folder; the local
        // handle goes out of scope first.
        for (auto& [k, v] : setup.storedInts)
            prefs->SetInt(k, v, true);
        for (auto& [k, v] : setup.storedTexts)
            prefs->SetString(k, v, true);
    }
    Options o;
    o.headless = true;
    o.scene = "PlayScene";
    o.seed = setup.seed;
    o.seedGiven = true;
    o.dataDir = dataDir;
    o.autopilot = setup.autopilot;
    o.ads = setup.ads;
    tracePath = (dir.path / "trace.jsonl").string();
    o.tracePath = tracePath;
    if (!setup.script.empty()) o.inputFile = dir.File("input.txt", setup.script);
    runner = std::make_unique<GameRunner>(o);
    std::string err;
    EXPECT_TRUE(runner->Init(err)) << err;
    runner->Step();
}

Flow::~Flow() = default;

GameManager& Flow::gm() {
    return *GameManager::Instance;
}

Player& Flow::player() {
    return *e().FindObjectOfType<Player>();
}

UIPlayScene& Flow::ui() {
    return *e().FindObjectOfType<UIPlayScene>();
}

bool Flow::Until(const std::function<bool()>& done, double seconds) {
    // Five seconds gives 300 steps. The condition is tested before each one and once after the
    // last, so zero seconds still tests it once.
    for (int i = 0; i < int(seconds * 60 + 0.5); ++i) {
        if (done()) return true;
        runner->Step();
    }
    return done();
}

bool Flow::Shown(const std::string& name) {
    return e().Find(name) != nullptr;
}

bool Flow::Tap(const std::string& name) {
    glm::vec2 c;
    if (!e().ui().CenterOf(name, c)) return false;
    // Both touches are sent before the single step, so press and release reach the game in one
    // frame.
    e().input().TouchEvent(kTapFinger, TouchPhase::Began, c);
    e().input().TouchEvent(kTapFinger, TouchPhase::Ended, c);
    runner->Step();
    return true;
}

void Flow::StartRun() {
    ASSERT_TRUE(Until([&] { return Shown("StartStartArea") || Shown("RespawnStartArea"); }, 5));
    ASSERT_TRUE(Tap(Shown("RespawnStartArea") ? "RespawnStartArea" : "StartStartArea"));
}

void Flow::Crash() {
    gm().UpdateGameState(GameState::levelGameOver);
}

void Flow::CrashAt(float meters) {
    ASSERT_TRUE(Until([&] { return gm().state == GameState::levelPlay; }, 10)) << "no run started";
    // Leaving play also ends the wait, so an early crash fails the next check at once instead of
    // using up the 120 seconds.
    ASSERT_TRUE(
        Until([&] { return player().getDistance() >= meters || gm().state != GameState::levelPlay; }, 120));
    ASSERT_EQ(gm().state, GameState::levelPlay) << "the run ended before " << meters << " m";
    Crash();
}

int Flow::StoredInt(const std::string& key) {
    return e().prefs().GetInt(key);
}

bool Flow::Stored(const std::string& key) {
    return e().prefs().HasKey(key);
}

std::vector<Json> Flow::Trace() {
    runner.reset();
    return ReadTrace(tracePath);
}

} // namespace sl::test
