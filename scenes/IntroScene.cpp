#include "scenes/IntroScene.h"

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "scenes/SceneParts.h"
#include "ui/UIIntroScene.h"

namespace sl {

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

    GameObject& start = scene.CreateObject("startGame");
    UIRect& startRect = start.AddComponent<UIRect>();
    startRect.anchorMin = {0.25f, 0.68f};
    startRect.anchorMax = {0.75f, 0.76f};
    Image& startImage = start.AddComponent<Image>();
    startImage.color = {0.18f, 0.45f, 0.85f, 1.0f};
    Button& button = start.AddComponent<Button>();
    GameObject& label = scene.CreateObject("startGameLabel", &start.transform());
    UIRect& labelRect = label.AddComponent<UIRect>(); // fills the button: anchors 0..1 of its parent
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
