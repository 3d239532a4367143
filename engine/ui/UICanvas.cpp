/*
 * Fits the play area into a window and converts between window pixels and reference units. Scale,
 * Viewport and both conversions start from PlayArea, so they agree with each other.
 */
#include "engine/ui/UICanvas.h"

#include <algorithm>
#include <cmath>

namespace sl {

glm::vec4 UICanvas::PlayArea(int windowWidth, int windowHeight) {
    // At least one pixel each way, so the scale is never 0 and ToReference can divide by it.
    float w = float(std::max(windowWidth, 1)), h = float(std::max(windowHeight, 1));
    if (w <= h * kAspect) return {0, 0, w, h};
    // Whole pixels, so the scene's viewport and the interface agree to the pixel.
    float pw = std::round(h * kAspect);
    // A 1920x1080 window gives a width of 607.5, rounded to 608, and a left edge of (1920 - 608) /
    // 2 = 656.
    float x0 = std::floor((w - pw) * 0.5f);
    return {x0, 0, x0 + pw, h};
}

float UICanvas::Scale(int windowWidth, int windowHeight) {
    glm::vec4 a = PlayArea(windowWidth, windowHeight);
    return (a.z - a.x) / kReferenceWidth;
}

glm::ivec4 UICanvas::Viewport(int windowWidth, int windowHeight) {
    glm::vec4 a = PlayArea(windowWidth, windowHeight);
    return {int(a.x), int(float(std::max(windowHeight, 1)) - a.w), int(a.z - a.x), int(a.w - a.y)};
}

glm::vec2 UICanvas::ToReference(glm::vec2 p, int windowWidth, int windowHeight) {
    glm::vec4 a = PlayArea(windowWidth, windowHeight);
    return (p - glm::vec2(a.x, a.y)) / Scale(windowWidth, windowHeight);
}

glm::vec2 UICanvas::ToWindow(glm::vec2 r, int windowWidth, int windowHeight) {
    glm::vec4 a = PlayArea(windowWidth, windowHeight);
    return glm::vec2(a.x, a.y) + r * Scale(windowWidth, windowHeight);
}

} // namespace sl
