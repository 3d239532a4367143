#pragma once
// Tells the player, with the floating in-game message, what the progress store cannot do right now:
// the saved progress is held by another program (the game runs from a fresh start and adds to it
// later), the disk is full, a save failed, and when each is over. Also brings a merge of a held file
// to the skier in play, whose gem counter would otherwise count from the fresh start. A notice waits
// for the play screen, which shows the messages.
#include "engine/store/Prefs.h"

#include <string>

namespace sl {

class Engine;

class StoreNotices {
  public:
    static constexpr const char* kHeldText = "Saved progress is in use: new gems are added to it later";
    static constexpr const char* kMergedText = "Saved progress loaded: your gems are added";
    static constexpr const char* kDiskFullText = "Disk full: progress not saved yet";
    static constexpr const char* kCannotSaveText = "Progress not saved yet: trying again";
    static constexpr const char* kSavedAgainText = "Progress saved";

    // Once a frame, before the game's step.
    void Update(Engine& e);

  private:
    bool started_ = false;
    Prefs::State shown_ = Prefs::State::Saving;
    const char* pending_ = nullptr;
};

} // namespace sl
