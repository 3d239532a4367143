#pragma once
// What the run tells the screens that show it. The skier raises these at the moment they happen; the
// play interface subscribes while it lives. Handlers run at once, in the order they were added.
#include "engine/core/Event.h"

namespace sl {

class GameEvents {
  public:
    // The run that just ended went beyond the best stored before it.
    static Event<> NewBest;
    // The skier picked up a gem; the gem count on screen has changed.
    static Event<> GemPicked;
};

} // namespace sl
