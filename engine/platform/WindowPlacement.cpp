#include "engine/platform/WindowPlacement.h"

#include <algorithm>
#include <cstdint>

namespace sl {

namespace {
constexpr int kSmallestSide = 64; // points: a screen smaller than this still gets a window to drag
} // namespace

WindowPlacement WindowPlacement::Fit(const WindowPlacement& usable, int width, int height) {
    return FitFramed(usable, width, height, 0, 0, 0, 0);
}

WindowPlacement WindowPlacement::FitFramed(const WindowPlacement& usable, int width, int height, int left,
                                           int top, int right, int bottom) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    const int roomW = std::max(usable.width - std::max(left, 0) - std::max(right, 0), kSmallestSide);
    const int roomH = std::max(usable.height - std::max(top, 0) - std::max(bottom, 0), kSmallestSide);
    // Scaled down by the tighter side so the shape stays, in whole points rounded down so it never
    // spills over.
    WindowPlacement p;
    if (int64_t(roomH) * width <= int64_t(roomW) * height) {
        p.height = std::min(height, roomH);
        p.width = int(int64_t(width) * p.height / height);
    } else {
        p.width = std::min(width, roomW);
        p.height = int(int64_t(height) * p.width / width);
    }
    p.width = std::max(p.width, 1);
    p.height = std::max(p.height, 1);
    p.x = usable.x + std::max(left, 0) + (roomW - p.width) / 2;
    p.y = usable.y + std::max(top, 0) + (roomH - p.height) / 2;
    return p;
}

} // namespace sl
