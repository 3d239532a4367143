#pragma once
// Sets up the engine for a run of the game from the command line (store, trace, input script,
// scenes) and steps it. The headless runner and the tests use it directly; the window app wraps it.
#include "app/Options.h"
#include "app/StoreNotices.h"
#include "engine/core/Engine.h"
#include "engine/input/ScriptedInput.h"

#include <memory>
#include <string>

namespace sl {

class Autopilot;

// The data folder holding sounds/ and course/.
std::string AssetDir();

class GameRunner {
  public:
    explicit GameRunner(Options options);
    ~GameRunner();
    // Prepares everything and loads the first scene. On a bad input script or an unusable option
    // returns false with a message.
    bool Init(std::string& error);
    // One frame: the store's news first (a merge, a notice for the player), then the game's step.
    void Step();
    void StepFrames(int64_t n);
    void StepSeconds(double s);
    // Frames the run lasts by --seconds/--frames (default: 10 s).
    int64_t FrameBudget() const;
    Engine& engine() { return *engine_; }
    const Options& options() const { return options_; }
    // The bot driving the game with --autopilot, or null.
    Autopilot* autopilot() { return autopilot_.get(); }
    // Headless main loop: steps the budget, or until a signal asks the game to quit, and returns the
    // exit code.
    int RunHeadless();
    // Stores the gems of a run in progress (on quit and focus loss); the runner does it at shutdown too.
    void SaveRunInProgress();
    // The exit code for a failed Init: 1 when the data folder cannot be had (another game holds it, or
    // its lock cannot be taken), else 2.
    int InitFailureCode() const { return dataFolderRefused_ ? 1 : 2; }

  private:
    Options options_;
    std::unique_ptr<Autopilot> autopilot_; // declared before the engine, so it outlives the engine's frames
    std::unique_ptr<Engine> engine_;
    ScriptedInput script_;
    StoreNotices storeNotices_;
    bool dataFolderRefused_ = false;
};

} // namespace sl
