/*
 * Builds the pieces of the menus from shared widgets and palette colours. Row, AtLeft and AtRight
 * only compute a Place; Card, Label and MenuButton make a node under a parent from a size or a
 * place and dress it, while Backdrop has no parent. Show and PlayClick serve the menus once they
 * are in use.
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

Place Row(float top, float bottom, float inset) {
    return {{0, 0}, {1, 0}, {inset, top}, {-inset, bottom}};
}

Place AtLeft(float top, float bottom, float inset, float width) {
    return {{0, 0}, {0, 0}, {inset, top}, {inset + width, bottom}};
}

Place AtRight(float top, float bottom, float inset, float width) {
    // Offsets run from the parent's right edge: in a parent 800 wide, inset 40 and width 200 span
    // 560 to 760.
    return {{1, 0}, {1, 0}, {-inset - width, top}, {-inset, bottom}};
}

GameObject& Backdrop(Scene& scene, const std::string& name, int sortingOrder) {
    GameObject& go = widgets::Node(scene, name, nullptr, {}, true, sortingOrder);
    widgets::AddBox(go, palette::kBackdrop);
    return go;
}

GameObject& Card(Scene& scene, const std::string& name, Transform& parent, glm::vec2 size, int sortingOrder) {
    // Both anchors are the parent's centre, so a 600 by 400 card gets offsets from (-300, -200) to
    // (300, 200).
    GameObject& go = widgets::Node(
        scene, name, &parent, {{0.5f, 0.5f}, {0.5f, 0.5f}, -size * 0.5f, size * 0.5f}, true, sortingOrder);
    widgets::AddBox(go, palette::kMenuCard);
    return go;
}

Text& Label(Scene& scene, const std::string& name, Transform& parent, const std::string& text,
            const Place& place, float fontSize, int sortingOrder) {
    GameObject& go = widgets::Node(scene, name, &parent, place, false, sortingOrder);
    return widgets::AddLabel(go, text, fontSize, palette::kInk);
}

Button& MenuButton(Scene& scene, const std::string& name, Transform& parent, const std::string& text,
                   const Place& place, bool primary, int sortingOrder) {
    GameObject& go = widgets::Node(scene, name, &parent, place, true, sortingOrder);
    widgets::AddBox(go, primary ? palette::kMenuPrimary : palette::kMenuSecondary);
    widgets::AddLabel(go, text, kButtonFontSize, primary ? palette::kWhite : palette::kInk);
    return go.AddComponent<Button>();
}

void Show(GameObject* go, bool on) {
    // Leaving early when nothing changes keeps repeats out of the trace; callers may pass null.
    if (!go || go->activeSelf() == on) return;
    go->SetActive(on);
    Engine& e = Engine::Get();
    if (e.trace.on()) e.trace.Begin("ui").Str("object", go->name()).Bool("active", on).End();
}

void PlayClick() {
    if (AudioManager* bank = AudioManager::instance) bank->Play("uiClick");
}

} // namespace sl::menu
