#pragma once
// The real play scene, headless, for course and camera tests: the runner, handles on its pieces, and a
// straight ride down the course that takes the skier's own steering out, so a test can cover many
// segments at a known pace while the triggers, pool and camera work as in the game.
#include "support/PlayFlow.h"

#include <glm/glm.hpp>
#include <string>

namespace sl {
class CameraFollow;
class GameObject;
class ObjectPool;
} // namespace sl

namespace sl::test {

// The flow tests' play-scene world (Flow) with a straight ride added.
struct PlayWorld : Flow {
    explicit PlayWorld(uint64_t seed = 1, const std::string& script = "");

    GameObject& skier();
    CameraFollow& camera();
    ObjectPool& pool();

    // Disables the skier's component (no steering, no crash) and sets levelPlay.
    void BeginRide();
    // Moves the skier straight down at x = 0 by `unitsPerFrame` each frame, stepping the game.
    void RideFrames(int n, float unitsPerFrame = kRidePace);
    // Rides until the spawner has placed `n` segments since the scene loaded.
    void RideToSpawns(int n, float unitsPerFrame = kRidePace);
    int spawns();

    static constexpr float kRidePace = 0.5f; // units per frame: 30 units per second
};

} // namespace sl::test
