#pragma once
// Builds the skier object of the play scene: the body, its trigger collider, the spray emitters,
// the crash, respawn and goat-crash effects, the marker, the trail and the animator.
#include "engine/core/Scene.h"

#include <string>

namespace sl {

class Player;

// Creates the skier tagged "Player" at the scene origin; the caller places it, then wires
// `Player::cameraController`, `uIPlayScene` and `leaderBoard` before the scene starts.
Player& BuildSkier(Scene& scene);

// The skier's child carrying character `character`'s model and animator (only the chosen one is shown).
std::string SkierCharacterName(int character);

} // namespace sl
