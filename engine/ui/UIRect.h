#pragma once
// Where an interface object sits on screen. Anchors are fractions of the parent rect (origin
// top-left, y down): that of the nearest ancestor with a UIRect, or the play area (UICanvas) when
// there is none. Offsets are reference units (1080 across the play area) added to the anchored
// corners. The object's Transform then moves the rect (localPosition x, y in reference units, y up)
// and scales it about its centre (localScale x, y); children are laid out inside that final rect
// and inherit its scale. The event system hit-tests touches against the visible rects.
#include "engine/core/Component.h"

#include <cstdint>
#include <glm/glm.hpp>

namespace sl {

// An object's place on a window, as drawn and hit-tested.
struct UILayout {
    glm::vec4 rect{0}; // window pixels: x0, y0, x1, y1 (y down)
    // Pixels per reference unit for this object's content: the UI scale times its own and its
    // ancestors' localScale (x, y).
    glm::vec2 scale{1};
    // The factor text sizes (reference units) are multiplied by.
    float textScale() const;
};

class UIRect : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    glm::vec2 anchorMin{0, 0}, anchorMax{1, 1};
    glm::vec2 offsetMin{0, 0}, offsetMax{0, 0}; // reference units
    // Whether touches on this rect stop here (pictures that only decorate leave it false).
    bool raycastTarget = true;
    // Higher orders draw on top and take touches first; equal orders keep registration order.
    int sortingOrder = 0;

    // The one layout computation: the rect and scale on a window of the given drawable size (the
    // engine's screenWidth and screenHeight). Allocates nothing.
    UILayout Layout(int windowWidth, int windowHeight) const;
    // Layout(...).rect: x0, y0, x1, y1 in window pixels.
    glm::vec4 ScreenRect(int windowWidth, int windowHeight) const;
    glm::vec4 PixelRect(int windowWidth, int windowHeight) const {
        return ScreenRect(windowWidth, windowHeight);
    }
    bool Contains(glm::vec2 p, int windowWidth, int windowHeight) const;
    // The UIRect of the nearest ancestor that has one, or null (the play area is the parent).
    UIRect* ParentRect() const;

    // When the event system first saw this rect; ties in sortingOrder draw in this order.
    uint64_t registrationOrder() const { return registrationOrder_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    friend class EventSystem;
    bool registered_ = false;
    uint64_t registrationOrder_ = 0;
};

} // namespace sl
