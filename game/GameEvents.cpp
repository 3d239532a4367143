#include "game/GameEvents.h"

namespace sl {

Event<> GameEvents::NewBest;
Event<> GameEvents::GemPicked;

} // namespace sl
