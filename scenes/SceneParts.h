#pragma once
// Pieces both scenes hold: the game manager with its cross-fade overlay, the sound bank and the one-
// shot player.
#include "engine/core/Scene.h"

namespace sl {

class GameManager;
class AudioManager;

GameManager& BuildGameManager(Scene& scene);
AudioManager& BuildSoundBank(Scene& scene);
void BuildSoundPlayer(Scene& scene);

} // namespace sl
