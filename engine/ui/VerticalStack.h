#pragma once
// Lays its object's children out top to bottom, so a panel shows what it holds without gaps: each
// shown child with a UIRect anchored at the stack's top keeps its horizontal place and its own height
// (offsetMax.y - offsetMin.y, reference units), hidden children take no room, and `spacing` units
// separate the shown ones. The stack's own rect, anchored at one height too, then ends `paddingBottom`
// under its last child. Stacks inside a stack are laid out first, by the outermost one, after the
// frame's updates (LateUpdate), so a button shown or hidden this frame is laid out before it is drawn,
// and at once when a stack is shown.
#include "engine/core/Component.h"

namespace sl {

class UIRect;

class VerticalStack : public Component {
  public:
    float paddingTop = 0, paddingBottom = 0, spacing = 0; // reference units

    unsigned framePhases() const override { return kLateUpdate; }
    void LateUpdate() override;
    // Shown (the stack or a stack inside it): laid out at once, before its first LateUpdate.
    void OnEnable() override;
    // Lays the children out and sizes the stack; returns its height in reference units.
    float Arrange();

  private:
    VerticalStack& Outermost();
};

} // namespace sl
