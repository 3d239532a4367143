#include "scenes/IntroScene.h"

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "scenes/Portraits.h"
#include "scenes/SceneParts.h"
#include "ui/Palette.h"
#include "ui/UIIntroScene.h"
#include "ui/Widgets.h"

#include <string>

namespace sl {

namespace {
constexpr int kCrewSize = 5;
// These fractions centre the row: five portraits and four gaps take 5 * 0.164 + 4 * 0.015 = 0.88,
// leaving 0.06 on each side.
constexpr float kCrewLeft = 0.06f;         // fraction of the screen width
constexpr float kCrewWidth = 0.164f;       // fraction of the screen width, per portrait
constexpr float kCrewGap = 0.015f;         // fraction of the screen width
constexpr float kCrewTop = 0.4f;           // fraction of the screen height
constexpr float kCrewHeightUnits = 260.0f; // reference units
constexpr float kCrewLift = 40.0f;         // reference units
} // namespace

void BuildIntroScene(Scene& scene) {
    BuildSoundBank(scene);
    BuildSoundPlayer(scene);

    using widgets::Anchored;
    GameObject& title =
        widgets::Node(scene, "titleText", nullptr, Anchored({0.1f, 0.18f}, {0.9f, 0.3f}), false);
    widgets::AddLabel(title, "Snowline", 140, palette::kWhite);

    // The crew: the five characters side by side under the title, as their portraits show them.
    RegisterGameSprites();
    GameObject& tagline =
        widgets::Node(scene, "taglineText", nullptr, Anchored({0.08f, 0.3f}, {0.92f, 0.345f}), false);
    widgets::AddLabel(tagline, "One touch. Endless snow.", 56, palette::kWhite);
    for (int i = 0; i < kCrewSize; ++i) {
        const float x0 = kCrewLeft + float(i) * (kCrewWidth + kCrewGap);
        // The middle one stands a little taller, as on a podium.
        const float lift = i == kCrewSize / 2 ? -kCrewLift : 0.0f;
        GameObject& face = widgets::Node(
            scene, "introPortrait" + std::to_string(i + 1), nullptr,
            {{x0, kCrewTop}, {x0 + kCrewWidth, kCrewTop}, {0, lift}, {0, kCrewHeightUnits}}, false);
        widgets::AddBox(face, palette::kWhite, PortraitSprite(i));
    }
    GameObject& hint =
        widgets::Node(scene, "introHint", nullptr, Anchored({0.08f, 0.8f}, {0.92f, 0.86f}), false);
    widgets::AddLabel(hint, "Tap left or right to carve.", 44, palette::kIntroHint);

    GameObject& start =
        widgets::Node(scene, "startGame", nullptr, Anchored({0.25f, 0.68f}, {0.75f, 0.76f}), true);
    widgets::AddBox(start, palette::kMenuPrimary);
    Button& button = start.AddComponent<Button>();
    // The label fills the button.
    GameObject& label = widgets::Node(scene, "startGameLabel", &start.transform(), {}, false);
    widgets::AddLabel(label, "START", 72, palette::kWhite);

    GameObject& ui = scene.CreateObject("UIIntroScene");
    UIIntroScene& intro = ui.AddComponent<UIIntroScene>();
    intro._startGame = &button;

    BuildGameManager(scene);
}

} // namespace sl
