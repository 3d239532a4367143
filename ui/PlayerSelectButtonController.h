#pragma once
// One character button of the character panel: its unlock rule (free, advert, gems) and price.
#include "engine/core/Component.h"
#include "ui/Palette.h"

#include <glm/glm.hpp>

namespace sl {

class GameObject;
class PlayerSelector;

class PlayerSelectButtonController : public Component {
  public:
    static constexpr int kTypeUnlocked = 1; // free or already unlocked
    static constexpr int kTypeAdvert = 2;   // unlocked by watching a rewarded advert
    static constexpr int kTypeGems = 3;     // bought once with gems
    // Where an unlocked advert button goes: far out of sight, its select button taking its place.
    static constexpr glm::vec3 kOutOfSight{10000, -336, 0}; // world units

    unsigned framePhases() const override { return 0; }
    int playerNumber = 0;
    PlayerSelector* playerSelector = nullptr;
    int unlockType = kTypeUnlocked;
    int gemCost = 0;
    GameObject* frameFocus = nullptr;
    GameObject* selectButtonUnlocked = nullptr;
    GameObject* gemSymbol = nullptr;
    // The one look of every unlocked character's button, whatever it cost (set by the panel's builder;
    // a font size of 0 keeps the label's own).
    glm::vec4 unlockedColour = palette::kSelect;
    float unlockedFontSize = 0;

    void Awake() override;
    void Start() override;

    // The button's press; also the character advert's reward.
    void SelectPlayer();
    void setButtonText();
    void setFrameFocus();
    GameObject* getSelectButtonUnlocked() const { return selectButtonUnlocked; }
    int getUnlockType() const { return unlockType; }

  private:
    bool IsUnlocked() const;
    // Takes the price when the character is still locked; false when the gems do not reach it.
    bool Buy();
};

} // namespace sl
