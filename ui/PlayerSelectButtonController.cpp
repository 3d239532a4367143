/*
 * Turns one character button's press into a selection, taking the gem price first when one is due.
 * unlockType decides both the label and whether SelectPlayer() must go through Buy(); a gem button
 * becomes kTypeUnlocked once the store holds the character's unlock key. Awake() and Start() bring
 * the button in line with that key, and SelectPlayer() hands the choice to PlayerSelector, which
 * stores it and has the scene restarted.
 */
#include "ui/PlayerSelectButtonController.h"

#include "audio/AudioManager.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/GameManager.h"
#include "ui/PlayerSelector.h"

#include <string>

namespace sl {

// Only the key's presence counts, not its text; without a store every character reads as locked.
bool PlayerSelectButtonController::IsUnlocked() const {
    Engine& e = Engine::Get();
    return e.hasPrefs() && e.prefs().HasKey(PlayerSelector::UnlockKey(playerNumber));
}

void PlayerSelectButtonController::Awake() {
    if (unlockType == kTypeAdvert && IsUnlocked()) {
        transform().SetPosition(kOutOfSight);
        if (selectButtonUnlocked) selectButtonUnlocked->SetActive(true);
    }
}

void PlayerSelectButtonController::Start() {
    if (unlockType == kTypeAdvert && IsUnlocked()) gameObject().SetActive(false);
    if (unlockType == kTypeGems) {
        // A character bought in an earlier scene loads as kTypeUnlocked, so its press goes past
        // Buy() altogether.
        if (IsUnlocked())
            unlockType = kTypeUnlocked;
        else if (gemSymbol)
            gemSymbol->SetActive(true);
    }
    setButtonText();
}

void PlayerSelectButtonController::setButtonText() {
    Transform* first = transform().GetChild(0);
    Text* label = first ? first->gameObject().GetComponent<Text>() : nullptr;
    // Without a Text on the first child nothing below runs, so the colour and the gem symbol stay
    // as they are too.
    if (!label) return;
    switch (unlockType) {
    case kTypeUnlocked:
        label->SetText("SELECT (Unlocked)");
        // A bought character's button was the price's: it now looks like every other select button.
        if (unlockedFontSize > 0) label->fontSize = unlockedFontSize;
        if (Image* box = gameObject().GetComponent<Image>()) box->color = unlockedColour;
        if (gemSymbol) gemSymbol->SetActive(false);
        break;
    case kTypeAdvert:
        label->SetText("WATCH AD");
        break;
    case kTypeGems:
        label->SetText(std::to_string(gemCost));
        break;
    default:
        break;
    }
}

void PlayerSelectButtonController::setFrameFocus() {
    Engine& e = Engine::Get();
    if (frameFocus && e.hasPrefs())
        frameFocus->SetActive(e.prefs().GetInt(PlayerSelector::kCurrentKey) == playerNumber);
}

bool PlayerSelectButtonController::Buy() {
    Engine& e = Engine::Get();
    if (!e.hasPrefs()) return false; // no gems to take without a store
    Prefs& prefs = e.prefs();
    // A character bought earlier in this scene (the reload comes 1.5 s later) is not charged again.
    if (IsUnlocked()) {
        unlockType = kTypeUnlocked;
        return true;
    }
    const int32_t gems = GameManager::StoredGemTotal(e);
    // The exact price is enough: 100 gems for a cost of 100 leave 0, while 99 buy nothing.
    if (gems < gemCost) return false;
    // The unlock is committed before the charge, so a kill between the two never takes gems for nothing.
    const std::string key = PlayerSelector::UnlockKey(playerNumber);
    prefs.SetString(key, key, true);
    if (GameManager::Instance)
        GameManager::Instance->setInGameCurrency(ClampGemTotal(int64_t(gems) - gemCost));
    else
        prefs.SetInt(PlayerSelector::kGemsKey, ClampGemTotal(int64_t(gems) - gemCost), true);
    unlockType = kTypeUnlocked;
    return true;
}

void PlayerSelectButtonController::SelectPlayer() {
    if (AudioManager::instance) AudioManager::instance->Play("uiClick");
    if (!playerSelector) return;
    // Checked ahead of Buy(), so no gems go for a number that has no character.
    if (!playerSelector->isCharacter(playerNumber)) {
        Log::Warn("Character button %d has no character to select", playerNumber);
        return;
    }
    if (unlockType == kTypeGems && !Buy()) {
        playerSelector->setGemMessage(true);
        return;
    }
    playerSelector->selectPlayer(playerNumber);
    // Compares with the stored number, so it must follow selectPlayer(), which has made that
    // number this one.
    setFrameFocus();
    if (Engine& e = Engine::Get(); e.hasPrefs())
        e.prefs().SetInt(PlayerSelector::kCurrentKey, playerNumber, true);
    playerSelector->setGemMessage(false);
}

} // namespace sl
