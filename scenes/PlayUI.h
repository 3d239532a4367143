#pragma once
// The play scene's interface, built in code with the objects' scene names so input scripts can click
// any of them: the start screen, the tutorial, the in-run display, the floating message, the game-
// over panel with its continue offer and end-of-run panel, the character panel's frame, and the tap
// areas. The character cards, the pause and settings panels and the adverts fill their places.
#include "engine/core/Scene.h"

namespace sl {

class Button;
class CameraFollow;
class GameObject;
class InputField;
class NameEntry;
class Player;
class Text;
class Transform;
class UIPlayScene;
class UITween;

struct PlayUI {
    UIPlayScene* ui = nullptr;
    UITween* tween = nullptr;
    Transform* canvas = nullptr;
    Transform* skinsPanel = nullptr;     // the character cards go in it
    Button* continueAdButton = nullptr;  // the continue advert's own show button
    Button* gemsAdButton = nullptr;      // the 100-gem advert's show button, end-of-run panel
    Button* skinsGemsAdButton = nullptr; // the same offer in the character panel
    Button* settingsButton = nullptr;    // on the start screen
    Button* pauseButton = nullptr;       // in the in-run display
    // The leaderboard panel's two columns and own-rank line; the name input on the game-over screen.
    Text* playerNames = nullptr;
    Text* playerScores = nullptr;
    Text* ownRank = nullptr;
    Text* emptyBoard = nullptr; // under the headers while the board has no runs
    InputField* playerNameInputField = nullptr;
    NameEntry* nameEntry = nullptr; // the stored name in the box, the note after Enter
};

PlayUI BuildPlayUI(Scene& scene, Player& player, CameraFollow& camera);
// Draws an interface object and everything under it at least at `order` (a panel over the screens).
void RaiseSubtree(Transform& root, int order);

} // namespace sl
