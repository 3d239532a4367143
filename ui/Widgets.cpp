/*
 * Each Add helper puts one component on an object, fills its fields from the arguments and returns
 * it by reference, so a caller can adjust it further. Node creates the object first and then gives
 * it a rect through AddRect.
 */
#include "ui/Widgets.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIRect.h"

namespace sl::widgets {

UIRect& AddRect(GameObject& go, const Place& place, bool takesTouches, int sortingOrder) {
    UIRect& r = go.AddComponent<UIRect>();
    r.anchorMin = place.anchorMin;
    r.anchorMax = place.anchorMax;
    r.offsetMin = place.offsetMin;
    r.offsetMax = place.offsetMax;
    r.raycastTarget = takesTouches;
    r.sortingOrder = sortingOrder;
    return r;
}

GameObject& Node(Scene& scene, const std::string& name, Transform* parent, const Place& place,
                 bool takesTouches, int sortingOrder) {
    GameObject& go = scene.CreateObject(name, parent);
    AddRect(go, place, takesTouches, sortingOrder);
    return go;
}

Image& AddBox(GameObject& go, glm::vec4 color, const std::string& sprite) {
    Image& img = go.AddComponent<Image>();
    img.color = color;
    // An empty name skips the sprite call, so the image stays a plain coloured box.
    if (!sprite.empty()) img.SetSprite(sprite);
    return img;
}

Text& AddLabel(GameObject& go, const std::string& text, float size, glm::vec4 color, Text::Align align) {
    Text& t = go.AddComponent<Text>();
    t.fontSize = size;
    t.color = color;
    t.align = align;
    t.SetText(text);
    return t;
}

} // namespace sl::widgets
