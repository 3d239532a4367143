#pragma once
// Sets up the engine for a run of the game from the command line (store, trace, input script,
// scenes) and steps it. The headless runner and the tests use it directly; the window app wraps it.
#include "app/Options.h"
#include "app/StoreNotices.h"
#include "engine/core/Engine.h"
#include "engine/input/ScriptedInput.h"
#include "game/RunRecorder.h"
#include "game/RunReplayer.h"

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
    // Frames the run lasts by --seconds/--frames (default: 10 s), or the replayed record's steps.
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
    // The record of this session, kept from its first step.
    RunRecorder& recorder() { return recorder_; }
    // With --replay: the record being played back, else null.
    const RunReplayer* replayer() const { return replayer_.get(); }
    // The distance the skier has run, in whole meters (0 without a skier): what a replay reached.
    int32_t Distance();

  private:
    // Reads the record to play back and sets the run up as it was recorded, in a folder of its own
    // holding the stored progress the session started from.
    bool PrepareReplay(std::string& error);
    // With --record: the session's record, to the end of its last step.
    void WriteRecord();

    Options options_;
    // Declared before the engine, so they outlive its frames.
    RunRecorder recorder_;
    std::unique_ptr<RunReplayer> replayer_;
    std::string replayFolder_;             // made for the replay, removed with the runner
    std::unique_ptr<Autopilot> autopilot_; // declared before the engine, so it outlives the engine's frames
    std::unique_ptr<Engine> engine_;
    ScriptedInput script_;
    StoreNotices storeNotices_;
    bool dataFolderRefused_ = false;
};

} // namespace sl
