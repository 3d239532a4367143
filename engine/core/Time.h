#pragma once
// Game time. Every build simulates in steps of exactly 1/60 s, so a seed and its input replay the same
// run (the window and the browser run as many steps a frame as the real clock asks, StepClock).
// Game time stands still while the engine is paused.
#include <cstdint>

namespace sl {

struct Time {
    int targetFrameRate = 60;
    double deltaTime = 1.0 / 60.0; // seconds of the current frame
    double time = 0;               // seconds since start, at the beginning of the current frame
    double unscaledTime = 0;       // the same, counting paused frames too (what pause menus wait on)
    int64_t frameCount = 0;        // frames stepped before the current one
    bool fixed = true;             // every step is 1/targetFrameRate; off only for engine tests
};

} // namespace sl
