#pragma once
// Pausing a run: Escape, the HUD's pause button or the window losing focus during play holds the game
// still and shows the pause card (Resume, Settings, End run). Resuming counts in "3", "2", "1" at the
// centre, half a second each on the unscaled clock, before the run goes on. Ending the run lets the
// game go on and ends it as a crash would, so the run's gems, best and score are booked the same way
// and the game-over screen leads on to a replay or the skiers. It runs while the game is paused.
#include "engine/core/Component.h"
#include "engine/core/Event.h"

#include <cstdint>

namespace sl {

class Button;
class GameObject;
class Scene;
class SettingsPanel;
class Text;

class PauseMenu : public Component {
  public:
    static constexpr double kCountInStepSeconds = 0.5; // unscaled seconds per number
    static constexpr int kCountInFrom = 3;
    static constexpr int kSortingOrder = 100; // above the play interface, below adverts

    // Fields in declaration order, set by the builder.
    GameObject* panel = nullptr; // "PausePanel", hidden until paused
    Button* resumeButton = nullptr;
    Button* settingsButton = nullptr;
    Button* endRunButton = nullptr;
    GameObject* countIn = nullptr; // "PauseCountIn", the number shown while counting in
    Text* countInText = nullptr;
    SettingsPanel* settings = nullptr; // found at the first press when not set

    enum class Phase { Running, Paused, CountingIn };
    Event<>::Token focusLostToken_ = 0;

    unsigned framePhases() const override { return kUpdate; }
    bool runsWhilePaused() const override { return true; }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // Pauses during a run (the game state is levelPlay), also while counting in; otherwise nothing.
    void Pause();
    // Hides the card and counts in; the game goes on when the count ends.
    void Resume();
    // Ends the paused run at once, as a crash ends it.
    void EndRun();
    Phase phase() const { return phase_; }

  private:
    void OpenSettings();
    Routine CountIn();
    Phase phase_ = Phase::Running;
    uint64_t countInRoutine_ = 0;
};

// Builds the pause card (hidden), the count-in label and the component; the caller wires a pause
// button to PauseMenu::Pause.
PauseMenu& BuildPauseMenu(Scene& scene);

} // namespace sl
