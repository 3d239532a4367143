#pragma once
// The play scene's physics layers and tags, as the scene data and the game code both name them.
#include "engine/physics/PhysicsWorld.h"

namespace sl {

namespace layers {
constexpr int Default = 0;
constexpr int Player = 1;    // the skier's body
constexpr int Triggers = 2;  // spawn, finish, camera recycling and hazard start triggers
constexpr int Obstacles = 3; // trees, rocks, hazards, goats
constexpr int Pickups = 4;   // gems
constexpr int Ground = 8;    // the snow the skier rides on; the skier's ground ray sees only this
} // namespace layers

} // namespace sl
