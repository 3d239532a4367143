#pragma once
// Turns the real time between display frames into whole simulation steps of 1/60 s, so a run played in
// a window or a browser steps exactly as a headless one and replays exactly. A slow frame runs several
// steps; a fast display runs none on some frames; past kMaxStepsPerFrame the game slows instead of
// skipping ahead.
namespace sl {

class StepClock {
  public:
    static constexpr double kStepSeconds = 1.0 / 60.0;
    static constexpr int kMaxStepsPerFrame = 4;
    // A step due this close is run now: display timestamps jitter by a little either way, and a step a
    // hair early is better than one frame with none and the next with two.
    static constexpr double kEarlySeconds = 0.002;

    // Adds the real seconds since the previous frame and returns how many steps to run now.
    int Advance(double seconds);
    // Seconds until the next step is due (0 when one is due now), for a loop that waits.
    double UntilNextStep() const;
    void Reset() { owed_ = 0; }
    double owed() const { return owed_; }

  private:
    double owed_ = 0; // real time not yet stepped, seconds; slightly below zero after an early step
};

} // namespace sl
