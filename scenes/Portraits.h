#pragma once
// The game's model sprites: the five character portraits and the gem icon, drawn by the renderer from
// the same meshes the slope shows.
#include <string>

namespace sl {

// Registers "portrait_1" .. "portrait_5" and "gem"; safe to call again (it replaces them).
void RegisterGameSprites();

// The portrait sprite of a character, following the game's portrait table (characters 3 and 4 show
// the fifth and fourth pictures); any other number shows the first.
std::string PortraitSprite(int character);

} // namespace sl
