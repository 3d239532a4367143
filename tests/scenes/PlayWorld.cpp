#include "scenes/PlayWorld.h"

#include "camera/CameraFollow.h"
#include "engine/core/ObjectPool.h"
#include "game/GameManager.h"
#include "skier/Player.h"

#include <gtest/gtest.h>

namespace sl::test {

namespace {
FlowSetup Ride(uint64_t seed, const std::string& script) {
    FlowSetup s;
    s.seed = seed;
    s.script = script;
    return s;
}
} // namespace

PlayWorld::PlayWorld(uint64_t seed, const std::string& script) : Flow(Ride(seed, script)) {}

GameObject& PlayWorld::skier() {
    return player().gameObject();
}

CameraFollow& PlayWorld::camera() {
    return *e().FindObjectOfType<CameraFollow>();
}

ObjectPool& PlayWorld::pool() {
    return *ObjectPool::Existing();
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

} // namespace sl::test
