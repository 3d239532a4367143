#pragma once
// One character button of the character panel: its unlock rule (free, advert, gems) and price.
#include "engine/core/Component.h"

namespace sl {

class GameObject;
class PlayerSelector;

class PlayerSelectButtonController : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    int playerNumber = 0;
    PlayerSelector* playerSelector = nullptr;
    int unlockType = 1; // 1 free or unlocked, 2 rewarded advert, 3 gems
    int gemCost = 0;
    GameObject* frameFocus = nullptr;
    GameObject* selectButtonUnlocked = nullptr;
    GameObject* gemSymbol = nullptr;

    // The button's press; also the character advert's reward.
    void SelectPlayer();
};

} // namespace sl
