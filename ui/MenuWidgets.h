#pragma once
// The look the pause menu and the settings panel share, and the pieces they are built from. Sizes are
// reference units of the 1080x1920 play area; anchors are fractions of the parent rect (y down).
#include "ui/Palette.h"
#include "ui/Widgets.h"

#include <glm/glm.hpp>

#include <string>

namespace sl {

class Button;
class GameObject;
class Scene;
class Text;
class Transform;

namespace menu {

constexpr float kTitleFontSize = 92;  // units
constexpr float kButtonFontSize = 60; // units

// Where a piece sits in its parent: anchors (fractions) and offsets (units) as UIRect has them.
using Place = widgets::Place;
// Across the parent's width, `top` to `bottom` units below its top edge, inset on both sides.
Place Row(float top, float bottom, float inset);
// `width` units at the left or right end of such a row.
Place AtLeft(float top, float bottom, float inset, float width);
Place AtRight(float top, float bottom, float inset, float width);

// A full-screen dim backdrop that takes every touch (and hides what is below it from navigation).
GameObject& Backdrop(Scene& scene, const std::string& name, int sortingOrder);
// A card of `size` units centred on its parent.
GameObject& Card(Scene& scene, const std::string& name, Transform& parent, glm::vec2 size, int sortingOrder);
// A text that takes no touches, in ink.
Text& Label(Scene& scene, const std::string& name, Transform& parent, const std::string& text,
            const Place& place, float fontSize, int sortingOrder);
// A rounded button with its label on the same object.
Button& MenuButton(Scene& scene, const std::string& name, Transform& parent, const std::string& text,
                   const Place& place, bool primary, int sortingOrder);
// Shows or hides a named interface object, traced.
void Show(GameObject* go, bool on);
void PlayClick();

} // namespace menu
} // namespace sl
