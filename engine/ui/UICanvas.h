#pragma once
// The play area: the portrait 9:16 canvas the interface is designed on, laid into the window. A
// window wider than 9:16 shows it full height and centred (the sides are sky); a narrower one uses
// the whole window. Interface sizes are reference units of a 1080x1920 canvas; the UI scale is the
// play area's width in pixels per 1080 units.
#include <glm/glm.hpp>

namespace sl {

class UICanvas {
  public:
    static constexpr float kReferenceWidth = 1080;  // units
    static constexpr float kReferenceHeight = 1920; // units
    static constexpr float kAspect = kReferenceWidth / kReferenceHeight;

    // The play area of a window of that many pixels: x0, y0, x1, y1 in window pixels (y down).
    static glm::vec4 PlayArea(int windowWidth, int windowHeight);
    // Pixels per reference unit.
    static float Scale(int windowWidth, int windowHeight);
    // The play area in whole pixels for a GL viewport (x, y from the bottom-left, width, height).
    static glm::ivec4 Viewport(int windowWidth, int windowHeight);
    // Window pixels to reference units of the canvas and back (both y down, origin top-left).
    static glm::vec2 ToReference(glm::vec2 windowPixels, int windowWidth, int windowHeight);
    static glm::vec2 ToWindow(glm::vec2 referenceUnits, int windowWidth, int windowHeight);
};

} // namespace sl
