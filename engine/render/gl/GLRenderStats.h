#pragma once
// What the renderer drew in its last frame, for the frame-time overlay, benchmarks and tests.

namespace sl {

struct GLRenderStats {
    int drawCalls = 0;
    int meshesDrawn = 0;
    int meshesCulled = 0;
    int triangles = 0;
    int particles = 0;
};

} // namespace sl
