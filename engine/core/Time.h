#pragma once
// Game time. Headless, every frame is exactly 1/60 s so a run is deterministic; windowed, the frame time
// is the measured time between paced frames, capped. Game time stands still while the engine is paused.
#include <cstdint>

namespace sl {

struct Time {
    static constexpr double kMaxFrameSeconds = 0.1; // a stall never turns into a huge step
    int targetFrameRate = 60;
    double deltaTime = 1.0 / 60.0; // seconds of the current frame
    double time = 0;               // seconds since start, at the beginning of the current frame
    double unscaledTime = 0;       // the same, counting paused frames too (what pause menus wait on)
    int64_t frameCount = 0;        // frames stepped before the current one
    bool fixed = true;             // headless: every frame is 1/targetFrameRate
};

} // namespace sl
