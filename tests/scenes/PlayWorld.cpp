#include "scenes/PlayWorld.h"

#include "camera/CameraFollow.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectPool.h"
#include "game/GameManager.h"
#include "skier/Player.h"

#include <gtest/gtest.h>

namespace sl::test {

PlayWorld::PlayWorld(uint64_t seed, const std::string& script) {
    Log::SetQuiet(true);
    Options o;
    o.headless = true;
    o.scene = "PlayScene";
    o.seed = seed;
    o.dataDir = (dir.path / "data").string();
    tracePath = (dir.path / "trace.jsonl").string();
    o.tracePath = tracePath;
    if (!script.empty()) o.inputFile = dir.File("input.txt", script);
    runner = std::make_unique<GameRunner>(o);
    std::string err;
    EXPECT_TRUE(runner->Init(err)) << err;
    runner->Step();
}

PlayWorld::~PlayWorld() = default;

GameManager& PlayWorld::gm() {
    return *GameManager::Instance;
}

Player& PlayWorld::player() {
    return *e().FindObjectOfType<Player>();
}

GameObject& PlayWorld::skier() {
    return player().gameObject();
}

CameraFollow& PlayWorld::camera() {
    return *e().FindObjectOfType<CameraFollow>();
}

ObjectPool& PlayWorld::pool() {
    return *ObjectPool::Existing();
}

void PlayWorld::Frames(int n) {
    runner->StepFrames(n);
}

void PlayWorld::BeginRide() {
    player().SetEnabled(false);
    gm().UpdateGameState(GameState::levelPlay);
}

void PlayWorld::RideFrames(int n, float unitsPerFrame) {
    Transform& t = skier().transform();
    for (int i = 0; i < n; ++i) {
        glm::vec3 p = t.position();
        t.SetPosition({0, p.y - unitsPerFrame, p.z});
        runner->Step();
    }
}

int PlayWorld::spawns() {
    return (gm().getWaveCounter() - 1) * 3 + gm().getWaveInternalCounter();
}

void PlayWorld::RideToSpawns(int n, float unitsPerFrame) {
    // A segment is 52.1 units: allow a few segments' worth of frames before giving up.
    int budget = int((n + 4) * 52.1f / unitsPerFrame);
    while (spawns() < n && budget-- > 0)
        RideFrames(1, unitsPerFrame);
    ASSERT_EQ(spawns(), n) << "the ride stalled";
}

std::vector<Json> PlayWorld::Trace() {
    runner.reset();
    return ReadTrace(tracePath);
}

} // namespace sl::test
