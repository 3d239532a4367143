#pragma once
// The settings panel, opened from the start screen and from the pause card: music and effects volume
// in steps of 10 %, vibration and full screen switches, and a back button. Every change is stored and
// applied at once; closing returns to whatever opened it (the focus goes back to its button). It
// works while the game is paused.
#include "engine/core/Component.h"

#include <memory>
#include <string>

namespace sl {

class Button;
class GameObject;
class Scene;
class Text;
class UIRect;

class SettingsPanel : public Component {
  public:
    static constexpr int kSortingOrder = 110; // above the pause card, below adverts

    // Fields in declaration order, set by the builder.
    GameObject* panel = nullptr; // "SettingsPanel", hidden until opened
    Text* musicText = nullptr;
    Text* effectsText = nullptr;
    Button* musicDown = nullptr;
    Button* musicUp = nullptr;
    Button* effectsDown = nullptr;
    Button* effectsUp = nullptr;
    Button* haptics = nullptr;
    Button* fullscreen = nullptr;
    Button* back = nullptr;

    unsigned framePhases() const override { return 0; }
    bool runsWhilePaused() const override { return true; }
    void Awake() override;

    void Open();
    void Close();
    bool isOpen() const;
    // Shows the stored values (after the window switched full screen by itself, say).
    void Refresh();

    // The presses, as the buttons make them.
    void StepMusic(int steps);
    void StepEffects(int steps);
    void ToggleHaptics();
    void ToggleFullscreen();

  private:
    static int Stepped(int percent, int steps);
    UIRect* opener_ = nullptr; // the focused button when opened
    std::weak_ptr<const bool> openerLife_;
};

// Builds the panel (hidden) and its component; the caller wires a button to SettingsPanel::Open.
SettingsPanel& BuildSettingsPanel(Scene& scene);

} // namespace sl
