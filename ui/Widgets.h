#pragma once
// The one way the interface builds its widgets: an object with its rect, a coloured box, a label. The
// play screens, the skiers panel, the menus and the advert card all build from these. Sizes and
// offsets are reference units of the 1080-wide play area; anchors are fractions of the parent rect.
#include "engine/ui/Text.h"

#include <glm/glm.hpp>
#include <string>

namespace sl {

class GameObject;
class Image;
class Scene;
class Transform;
class UIRect;

namespace widgets {

// Where a widget sits in its parent, as UIRect has it.
struct Place {
    glm::vec2 anchorMin{0, 0}, anchorMax{1, 1};
    glm::vec2 offsetMin{0, 0}, offsetMax{0, 0};
};
// Between two anchors, with no offsets.
constexpr Place Anchored(glm::vec2 anchorMin, glm::vec2 anchorMax) {
    return {anchorMin, anchorMax, {0, 0}, {0, 0}};
}

// The rect of `go`: where it sits, whether it takes touches, its drawing order.
UIRect& AddRect(GameObject& go, const Place& place, bool takesTouches, int sortingOrder = 0);
// A new object named `name` under `parent` (none: the scene's root) with its rect.
GameObject& Node(Scene& scene, const std::string& name, Transform* parent, const Place& place,
                 bool takesTouches, int sortingOrder = 0);
// A coloured box on `go`, with a picture when `sprite` names one.
Image& AddBox(GameObject& go, glm::vec4 color, const std::string& sprite = {});
// A text on `go`.
Text& AddLabel(GameObject& go, const std::string& text, float size, glm::vec4 color,
               Text::Align align = Text::Align::Center);

} // namespace widgets
} // namespace sl
