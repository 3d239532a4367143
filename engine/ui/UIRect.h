#pragma once
// Where an interface object sits on screen: anchors as fractions of the screen (origin top-left) plus
// pixel offsets. The event system hit-tests touches against the visible rects.
#include "engine/core/Component.h"

#include <glm/glm.hpp>

namespace sl {

class UIRect : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    glm::vec2 anchorMin{0, 0}, anchorMax{1, 1};
    glm::vec2 offsetMin{0, 0}, offsetMax{0, 0};
    // Whether touches on this rect stop here (pictures that only decorate leave it false).
    bool raycastTarget = true;
    // Higher orders draw on top and take touches first; equal orders keep registration order.
    int sortingOrder = 0;

    // Pixel rectangle on a screen of the given size: x0, y0, x1, y1.
    glm::vec4 PixelRect(int screenW, int screenH) const;
    bool Contains(glm::vec2 p, int screenW, int screenH) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    bool registered_ = false;
};

} // namespace sl
