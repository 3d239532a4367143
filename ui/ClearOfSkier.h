#pragma once
// Keeps prompts and floating messages off the skier. After the camera has moved, the skier's model box
// is projected with the main camera; an interface object whose place (with the height its animation
// rises through) would cover the skier moves below it, or above it, as far as its band of the screen
// allows, and moves back as the skier leaves its place. A prompt that finds no room on its side waits
// hidden until there is some (the start screen's prompt while the camera eases down onto the skier).
#include "engine/core/Component.h"

#include <glm/glm.hpp>

#include <vector>

namespace sl {

class GameObject;
class UIRect;

class ClearOfSkier : public Component {
  public:
    // Reference units kept between an object and the skier's box (itself a little larger than the model).
    static constexpr float kGapUnits = 8;
    static constexpr float kFollowPerSecond = 14; // how fast a moved object catches up with its place
    static constexpr float kPopMargin = 0.12f;    // of its height, for an object that pops up bigger

    struct Item {
        UIRect* rect = nullptr;
        float riseUnits = 0;             // how far up its animation takes it from its place
        bool belowFirst = true;          // below the skier when its place is taken, else above first
        bool onlyFirstSide = false;      // no room on that side: hidden rather than put on the other
        float minTop = 0, maxBottom = 1; // its band: fractions of the play area's height
        // Kept by the component.
        float shift = 0; // units, added to the rect's vertical offsets
        float baseMin = 0, baseMax = 0;
        bool seen = false, hidden = false;
    };
    Transform* skier = nullptr;
    std::vector<Item> items;

    unsigned framePhases() const override { return kLateUpdate; }
    int executionOrder() const override { return 200; } // after the camera's own late update
    void LateUpdate() override;

    // The skier's place on screen: top and bottom as fractions of the play area's height (y down),
    // or false when there is no camera or skier to see.
    bool SkierSpan(glm::vec2& span);

  private:
    void MeasureSkier();
    glm::vec3 boxMin_{-0.8f, -1.2f, -2.2f}, boxMax_{0.8f, 1.2f, 0.3f}; // skier-local units
    bool measured_ = false;
};

} // namespace sl
