#pragma once
// What the run tells the screens that show it (one set a thread, as each replay runs its own game). The skier
// raises these at the moment they happen; the play interface subscribes while it lives. Handlers run at once,
// in the order they were added.
#include "engine/core/Event.h"

namespace sl {

class GameEvents {
  public:
    // The run that just ended went beyond the best stored before it.
    static thread_local Event<> NewBest;
    // The skier picked up a gem; the gem count on screen has changed.
    static thread_local Event<> GemPicked;
    // A replayed run lost the focus where the played one did: the game pauses as the window made it.
    static thread_local Event<> FocusLost;
};

} // namespace sl
