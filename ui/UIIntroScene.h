#pragma once
// The intro: two voice lines, then the play scene, on the start button or 8 s without a press.
#include "engine/core/Component.h"

namespace sl {

class Button;

class UIIntroScene : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    Button* _startGame = nullptr; // scene
    void Start() override;

  private:
    void StartGame();
    Routine startGameAutomatic();
    Routine childTalk();
    Routine adultTalk();
};

} // namespace sl
