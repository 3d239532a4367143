/*
 * Builds menu pieces as scene objects: a builder creates the object, gives it a UIRect, then adds
 * the image, text or button it needs. Row, AtLeft and AtRight work out a Place, which Label and
 * MenuButton copy into their rect through Apply. Callers pass the sorting order themselves, so
 * layering between backdrop, card and contents is decided by the calling builder.
 */
#include "ui/MenuWidgets.h"

#include "audio/AudioManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"

namespace sl::menu {

namespace {
void Apply(UIRect& rect, const Place& p) {
    rect.anchorMin = p.anchorMin;
    rect.anchorMax = p.anchorMax;
    rect.offsetMin = p.offsetMin;
    rect.offsetMax = p.offsetMax;
}
} // namespace

Place Row(float top, float bottom, float inset) {
    // Both anchors lie on the parent's top edge, so the height is bottom - top whatever the
    // parent's height. On a 720-unit-wide card, Row(55, 175, 90) covers x from 90 to 630.
    return {{0, 0}, {1, 0}, {inset, top}, {-inset, bottom}};
}

Place AtLeft(float top, float bottom, float inset, float width) {
    return {{0, 0}, {0, 0}, {inset, top}, {inset + width, bottom}};
}

Place AtRight(float top, float bottom, float inset, float width) {
    // Both anchors sit on the right edge, so x counts back from it: with inset 50 and width 140 on
    // an 840-unit card the piece covers 650 to 790.
    return {{1, 0}, {1, 0}, {-inset - width, top}, {-inset, bottom}};
}

GameObject& Backdrop(Scene& scene, const std::string& name, int sortingOrder) {
    GameObject& go = scene.CreateObject(name);
    UIRect& rect = go.AddComponent<UIRect>();
    rect.sortingOrder = sortingOrder;
    go.AddComponent<Image>().color = kBackdropColour;
    return go;
}

GameObject& Card(Scene& scene, const std::string& name, Transform& parent, glm::vec2 size, int sortingOrder) {
    GameObject& go = scene.CreateObject(name, &parent);
    UIRect& rect = go.AddComponent<UIRect>();
    rect.anchorMin = rect.anchorMax = {0.5f, 0.5f};
    // Offsets of half the size either side of the centre point: 720x660 gives (-360, -330) to
    // (360, 330).
    rect.offsetMin = -size * 0.5f;
    rect.offsetMax = size * 0.5f;
    rect.sortingOrder = sortingOrder;
    go.AddComponent<Image>().color = kCardColour;
    return go;
}

Text& Label(Scene& scene, const std::string& name, Transform& parent, const std::string& text,
            const Place& place, float fontSize, int sortingOrder) {
    GameObject& go = scene.CreateObject(name, &parent);
    UIRect& rect = go.AddComponent<UIRect>();
    Apply(rect, place);
    rect.raycastTarget = false;
    rect.sortingOrder = sortingOrder;
    Text& t = go.AddComponent<Text>();
    t.fontSize = fontSize;
    t.color = kInkColour;
    t.SetText(text);
    return t;
}

Button& MenuButton(Scene& scene, const std::string& name, Transform& parent, const std::string& text,
                   const Place& place, bool primary, int sortingOrder) {
    GameObject& go = scene.CreateObject(name, &parent);
    UIRect& rect = go.AddComponent<UIRect>();
    Apply(rect, place);
    rect.sortingOrder = sortingOrder;
    go.AddComponent<Image>().color = primary ? kPrimaryColour : kSecondaryColour;
    Text& t = go.AddComponent<Text>();
    t.fontSize = kButtonFontSize;
    t.color = primary ? kLightTextColour : kInkColour;
    t.SetText(text);
    return go.AddComponent<Button>();
}

void Show(GameObject* go, bool on) {
    // A null object or one already in the wanted state returns here, so the trace holds real
    // changes only.
    if (!go || go->activeSelf() == on) return;
    go->SetActive(on);
    Engine& e = Engine::Get();
    if (e.trace.on()) e.trace.Begin("ui").Str("object", go->name()).Bool("active", on).End();
}

void PlayClick() {
    // Without an audio bank the click is silently dropped.
    if (AudioManager* bank = AudioManager::instance) bank->Play("uiClick");
}

} // namespace sl::menu
