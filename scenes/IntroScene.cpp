/*
 * Lays out the title screen in code: texts, a row of character portraits and the start button,
 * with sound and game manager objects around them. Positions are screen fractions, with fixed unit
 * offsets where a size should not follow the screen. The start button is built before the
 * UIIntroScene component, which receives it as its link to the layout.
 */
#include "scenes/IntroScene.h"

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "scenes/Portraits.h"
#include "scenes/SceneParts.h"
#include "ui/UIIntroScene.h"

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

    GameObject& title = scene.CreateObject("titleText");
    UIRect& titleRect = title.AddComponent<UIRect>();
    titleRect.anchorMin = {0.1f, 0.18f};
    titleRect.anchorMax = {0.9f, 0.3f};
    titleRect.raycastTarget = false;
    Text& titleText = title.AddComponent<Text>();
    titleText.fontSize = 140;
    titleText.SetText("Snowline");

    // The crew: the five characters side by side under the title, as their portraits show them.
    RegisterGameSprites();
    GameObject& tagline = scene.CreateObject("taglineText");
    UIRect& taglineRect = tagline.AddComponent<UIRect>();
    taglineRect.anchorMin = {0.08f, 0.3f};
    taglineRect.anchorMax = {0.92f, 0.345f};
    taglineRect.raycastTarget = false;
    Text& taglineText = tagline.AddComponent<Text>();
    taglineText.fontSize = 56;
    taglineText.SetText("One touch. Endless snow.");
    for (int i = 0; i < kCrewSize; ++i) {
        GameObject& face = scene.CreateObject("introPortrait" + std::to_string(i + 1));
        UIRect& r = face.AddComponent<UIRect>();
        // Each step is one portrait plus one gap. The middle one, i = 2, starts at 0.06 + 2 *
        // 0.179 = 0.418 and ends at 0.582, centred on 0.5.
        const float x0 = kCrewLeft + float(i) * (kCrewWidth + kCrewGap);
        r.anchorMin = {x0, kCrewTop};
        // Top and bottom share one anchor, so the height comes only from the offsets: 260 units,
        // or 300 for the middle portrait, whose top is lifted by 40.
        r.anchorMax = {x0 + kCrewWidth, kCrewTop};
        r.offsetMax = {0, kCrewHeightUnits};
        r.raycastTarget = false;
        // The middle one stands a little taller, as on a podium.
        if (i == kCrewSize / 2) r.offsetMin.y = -kCrewLift;
        face.AddComponent<Image>().SetSprite(PortraitSprite(i));
    }
    GameObject& hint = scene.CreateObject("introHint");
    UIRect& hintRect = hint.AddComponent<UIRect>();
    hintRect.anchorMin = {0.08f, 0.8f};
    hintRect.anchorMax = {0.92f, 0.86f};
    hintRect.raycastTarget = false;
    Text& hintText = hint.AddComponent<Text>();
    hintText.fontSize = 44;
    hintText.color = {1, 1, 1, 0.9f};
    hintText.SetText("Tap left or right to carve.");

    GameObject& start = scene.CreateObject("startGame");
    // raycastTarget is not switched off here, unlike on the other rectangles of this screen,
    // because this one has to receive the tap.
    UIRect& startRect = start.AddComponent<UIRect>();
    startRect.anchorMin = {0.25f, 0.68f};
    startRect.anchorMax = {0.75f, 0.76f};
    Image& startImage = start.AddComponent<Image>();
    startImage.color = {0.18f, 0.45f, 0.85f, 1.0f};
    Button& button = start.AddComponent<Button>();
    GameObject& label = scene.CreateObject("startGameLabel", &start.transform());
    UIRect& labelRect = label.AddComponent<UIRect>(); // fills the button: anchors 0..1 of its parent
    // The label covers the whole button, so it must let touches through to it.
    labelRect.raycastTarget = false;
    Text& labelText = label.AddComponent<Text>();
    labelText.fontSize = 72;
    labelText.SetText("START");

    GameObject& ui = scene.CreateObject("UIIntroScene");
    UIIntroScene& intro = ui.AddComponent<UIIntroScene>();
    intro._startGame = &button;

    BuildGameManager(scene);
}

} // namespace sl
