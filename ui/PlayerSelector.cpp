/*
 * Keeps one character's model active and gives the skier that model's animator, both picked by the
 * same index as the focus frames. Start() takes the number from the store, and replaces or creates
 * it when needed; selectPlayer() stores a new one and then restarts through UIPlayScene, so the
 * next Start() reads the choice back. Without a store the choice is held only by the scene's own
 * objects.
 */
#include "ui/PlayerSelector.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "skier/Player.h"
#include "ui/UIPlayScene.h"

namespace sl {

std::string PlayerSelector::UnlockKey(int playerNumber) {
    return progress::kUnlockKeyPrefix + std::to_string(playerNumber);
}

void PlayerSelector::Start() {
    Engine& e = Engine::Get();
    setGemMessage(false);
    int current = 0;
    if (!e.hasPrefs()) {
        Log::Warn("No store: the characters start from character 0");
    } else if (e.prefs().HasKey(kCurrentKey)) {
        current = e.prefs().GetInt(kCurrentKey);
        if (!isCharacter(current)) {
            // A number no character has (an older or damaged store) gets the free character.
            Log::Info("Stored character %d is not one of the %d characters; character 0 is chosen", current,
                      characterCount());
            current = 0;
            e.prefs().SetInt(kCurrentKey, 0, true);
        }
    } else {
        // First start with this store: character 0 is chosen and unlocked, so it has its key just
        // as a bought one does.
        e.prefs().SetInt(kCurrentKey, 0, true);
        e.prefs().SetString(UnlockKey(0), UnlockKey(0), true);
    }
    Choose(current);
    ShowOnly(current);
    setFrameFocus(current);
}

void PlayerSelector::selectPlayer(int playerNumber) {
    if (!isCharacter(playerNumber)) {
        Log::Warn("No character %d to select (there are %d)", playerNumber, characterCount());
        return;
    }
    Engine& e = Engine::Get();
    ShowOnly(playerNumber);
    if (!e.hasPrefs()) {
        Choose(playerNumber);
        setFrameFocus(playerNumber);
    } else if (Prefs& prefs = e.prefs(); playerNumber != prefs.GetInt(kCurrentKey)) {
        Choose(playerNumber);
        prefs.SetInt(kCurrentKey, playerNumber, true);
        setFrameFocus(prefs.GetInt(kCurrentKey));
        prefs.SetString(UnlockKey(playerNumber), UnlockKey(playerNumber), true);
    }
    // Runs for the character already chosen too, which then restarts without any store write.
    if (uIPlayScene) uIPlayScene->RestartStartGame();
}

void PlayerSelector::setFrameFocus(int currentPlayer) {
    for (size_t i = 0; i < playerFrameFocus.size(); ++i)
        if (playerFrameFocus[i]) playerFrameFocus[i]->SetActive(int(i) == currentPlayer);
}

void PlayerSelector::setGemMessage(bool b) {
    if (gemMessage) gemMessage->SetActive(b);
}

void PlayerSelector::ShowOnly(int n) {
    for (int i = 0; i < characterCount(); ++i)
        if (playerParents[size_t(i)] && i != n) playerParents[size_t(i)]->SetActive(false);
    if (isCharacter(n) && playerParents[size_t(n)]) playerParents[size_t(n)]->SetActive(true);
}

// n must be an index into playerParents, which is not checked here; playerAnimation may be
// shorter, and the skier then keeps the animator it has.
void PlayerSelector::Choose(int n) {
    if (playerParents[size_t(n)]) playerParents[size_t(n)]->SetActive(true);
    if (playerController && size_t(n) < playerAnimation.size())
        playerController->setAnimator(playerAnimation[size_t(n)]);
}

} // namespace sl
