/*
 * Holds the storage behind the run's events, separate in each thread.
 */
#include "game/GameEvents.h"

namespace sl {

thread_local Event<> GameEvents::NewBest;
thread_local Event<> GameEvents::GemPicked;
thread_local Event<> GameEvents::FocusLost;

} // namespace sl
