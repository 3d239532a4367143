#pragma once
// The character panel's content and the five characters: one card per character (portrait, name,
// highlight frame, its button) inside the play scene's `SkinsSelectPanel`, the not-enough-gems
// message, and the scene's `PlayerSelector` wired to the skier's character models.
//
// Object names, for scripts and tests (N is the character number 0..4):
//   CharacterCards           the list of cards, inside the panel
//   CharacterNCard           one card; CharacterNPortrait, CharacterNName, CharacterNHint in it
//   CharacterNFrame          its highlight frame (shown for the chosen character)
//   CharacterNButton         the select or buy button of a free or gem character; label
//   CharacterNButtonLabel,
//                            gem symbol CharacterNGem beside the price
//   CharacterNWatchAd        the advert character's "WATCH AD" button; label CharacterNWatchAdLabel
//   CharacterNSelect         the advert character's select button, shown once it is unlocked
//   CharacterGemMessage      the not-enough-gems message
//   PlayerSelector           the object carrying the scene's selector (outside the panel)
#include "engine/core/Scene.h"

#include <array>

namespace sl {

class Button;
class GameObject;
class Player;
class PlayerSelectButtonController;
class PlayerSelector;
class Transform;
class UIPlayScene;

constexpr int kCharacterCount = 5;

struct CharacterDef {
    const char* name;
    int unlockType; // PlayerSelectButtonController::kType*
    int gemCost;    // gems, for a gem character
};
// Scene data: character 0 is free, 1 and 2 are bought with gems, 3 and 4 come with an advert.
const std::array<CharacterDef, kCharacterCount>& CharacterData();

struct CharacterPanel {
    PlayerSelector* selector = nullptr;
    std::array<PlayerSelectButtonController*, kCharacterCount> buttons{};
    // The show button of each advert character (3 and 4), null for the others: the character advert's
    // `_showAdButton2`, with `buttons[n]` as its `playerSelectButtonController`.
    std::array<Button*, kCharacterCount> watchAdButtons{};
    GameObject* cards = nullptr;
    GameObject* gemMessage = nullptr;
};

// Fills `panel` (the `SkinsSelectPanel` object, which keeps its own title and back button) with the
// cards and the message, and adds the selector for the skier built by BuildSkier. The cards fill the
// panel from 12% to 84% of its height and the message sits just below them (84.5% to 89.5%): the title
// and the back button belong above and below. Call it while the scene is being built.
CharacterPanel BuildCharacterPanel(Scene& scene, Transform& panel, Player& player, UIPlayScene& ui);

} // namespace sl
