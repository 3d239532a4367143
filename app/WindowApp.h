#pragma once
// The windowed game: the SDL window, the GL renderer and the game runner. The game simulates in steps
// of 1/60 s, as many each frame as the real time since the last asks (StepClock), and draws one
// picture a frame; the desktop loop waits for the next step. A run with --screenshot, or an unpaced
// one (benchmarks), runs one step a frame, so the picture taken "at" a time is the same everywhere.
#include "app/GameRunner.h"
#include "app/Options.h"
#include "engine/core/StepClock.h"
#include "engine/platform/sdl/SdlWindow.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace sl {

class GLRenderer;
class CrossfadeOverlay;

class WindowApp {
  public:
    static constexpr int kDefaultWidth = 540; // portrait, window points
    static constexpr int kDefaultHeight = 960;

    // Averages over the last reporting period, in milliseconds per frame.
    struct Timings {
        double frame = 0;  // from one frame start to the next
        double logic = 0;  // the game's step without its render phase
        double render = 0; // the render phase plus the buffer swap (where a software GL rasterises)
        double fps = 0;
        int64_t frames = 0; // frames in the period
    };

    explicit WindowApp(Options options);
    ~WindowApp();

    // Opens the window and the renderer and starts the game. Returns 0, or the exit code after
    // printing why it cannot run (1: no display or no GL; 2: a bad option or input file).
    int Open();
    // One frame: events, the steps due, the screenshot when due, the swap. `realSeconds` is the time
    // since the last frame when the platform gives it (the browser's animation frames), else the loop
    // measures it. False once the run is over (window closed, --seconds/--frames used up, screenshot
    // taken).
    bool Frame(double realSeconds = -1);
    // Open, then frames until the end; returns the exit code.
    int Run();

    // Whether frames wait for the next 1/60 s (off for benchmarks and screenshot runs).
    bool paced = true;
    GameRunner& runner() { return *runner_; }
    GLRenderer& renderer() { return *renderer_; }
    SdlWindow& window() { return *window_; }
    // Timings over every frame since the last call (and resets them).
    Timings TakeTimings();
    int exitCode() const { return exitCode_; }

  private:
    using Clock = std::chrono::steady_clock;
    void ApplyRenderScale();
    void UpdateOverlay();
    void TakeScreenshot();
    void Pace();

    Options options_;
    std::unique_ptr<SdlWindow> window_;
    std::unique_ptr<GLRenderer> renderer_;
    std::unique_ptr<GameRunner> runner_;
    bool fixedStep_ = false;
    StepClock stepClock_;
    bool renderSkipped_ = false;  // a step of a frame that runs several, drawn by the last one
    double lastAnimationMs_ = -1; // the browser's previous animation-frame timestamp
    bool overlay_ = false;
    bool shotTaken_ = false;
    double shotTime_ = 0;
    int exitCode_ = 0;
    int64_t frameBudget_ = -1;  // frames to run, or -1 until the window closes
    double secondsBudget_ = -1; // game seconds to run, or -1

    Clock::time_point lastFrame_{};
    bool firstFrame_ = true;
    // When each start-up stage ended: the window, the renderer, the game, the first picture.
    enum StartupStage { kWindowOpen, kRendererReady, kGameReady, kFirstPicture, kStartupStages };
    Clock::time_point startup_[kStartupStages]{};
    void ReportStartup() const;
    double renderHookSeconds_ = 0;

    // Sums for the timings.
    double sumFrame_ = 0, sumLogic_ = 0, sumRender_ = 0;
    int64_t sumFrames_ = 0, sumIntervals_ = 0;
    Timings shown_;
    Timings total_; // sums in seconds over the whole run, for the closing log line
    Clock::time_point overlayUpdated_{};
    std::vector<uint8_t> pixels_;

    // The cross-fade is looked up once per scene and kept while it lives.
    CrossfadeOverlay* fade_ = nullptr;
    std::weak_ptr<const bool> fadeLife_;
    const void* fadeScene_ = nullptr;
};

} // namespace sl
