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
    // Short lines: the message pops a little larger than its box.
    static constexpr const char* kHeldText = "Progress file busy:\ngems added later";
    static constexpr const char* kMergedText = "Progress loaded:\ngems added up";
    static constexpr const char* kDiskFullText = "Disk full:\nprogress not saved";
    static constexpr const char* kCannotSaveText = "Progress not saved:\ntrying again";
    static constexpr const char* kSavedAgainText = "Progress saved";

    // A notice waits this long after the play screen appears, so it is not lost in its fade-in.
    static constexpr int kSettleFrames = 30;

    // Once a frame, before the game's step.
    void Update(Engine& e);

  private:
    int screenFrames_ = 0; // frames the play screen has been up
    bool started_ = false;
    Prefs::State shown_ = Prefs::State::Saving;
    const char* pending_ = nullptr;
};

} // namespace sl
