#pragma once
// The real play scene, headless, for course and camera tests: the runner, handles on its pieces, and a
// straight ride down the course that takes the skier's own steering out, so a test can cover many
// segments at a known pace while the triggers, pool and camera work as in the game.
#include "app/GameRunner.h"
#include "support/TraceLog.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace sl {
class CameraFollow;
class GameManager;
class GameObject;
class ObjectPool;
class Player;
} // namespace sl

namespace sl::test {

struct PlayWorld {
    explicit PlayWorld(uint64_t seed = 1, const std::string& script = "");
    ~PlayWorld();

    Engine& e() { return runner->engine(); }
    GameManager& gm();
    Player& player();
    GameObject& skier();
    CameraFollow& camera();
    ObjectPool& pool();

    void Frames(int n);
    void Seconds(double s) { Frames(int(s * 60 + 0.5)); }

    // Disables the skier's component (no steering, no crash) and sets levelPlay.
    void BeginRide();
    // Moves the skier straight down at x = 0 by `unitsPerFrame` each frame, stepping the game.
    void RideFrames(int n, float unitsPerFrame = kRidePace);
    // Rides until the spawner has placed `n` segments since the scene loaded.
    void RideToSpawns(int n, float unitsPerFrame = kRidePace);
    int spawns();

    // The trace so far; ends the run (call once, at the end).
    std::vector<Json> Trace();

    static constexpr float kRidePace = 0.5f; // units per frame: 30 units per second

    TempDir dir;
    std::string tracePath;
    std::unique_ptr<GameRunner> runner;
};

} // namespace sl::test
