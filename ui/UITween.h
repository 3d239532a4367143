#pragma once
// The play scene's interface animations: the game-over panel's slides, the gem counter's pulse, the
// floating message's pop, rise and fade, the new-best pulse and the tutorial fades. Each operation
// starts tweens on the engine's tween system; the component keeps only the message's start colour and
// position.
#include "engine/core/Component.h"

#include <glm/glm.hpp>

namespace sl {

class GameObject;
class Image;
class Text;

class UITween : public Component {
  public:
    static constexpr float kMessageRiseLocalY = 382; // canvas units the floating message rises to
    unsigned framePhases() const override { return 0; }
    // Fields in declaration order; all but the last three are the scene's.
    GameObject* retryButton = nullptr;
    GameObject* gameOverPanel = nullptr;
    GameObject* startText = nullptr;
    GameObject* currencyPanel = nullptr;
    GameObject* messageTextObj = nullptr;
    GameObject* newBestScore = nullptr;
    Image* tutorialImage_1 = nullptr;
    Image* tutorialImage_2 = nullptr;
    Text* messageText = nullptr;
    glm::vec4 originalColor{1, 1, 1, 1};
    glm::vec3 messageTextObjPosition{0};

    void Start() override;

    void slideReset();
    void slideInGameOverPanel();
    void slideOutGameOverPanel();
    void scaleCurrency();
    void gamePlayMessage();
    void newBestEffect();
    void fadeInTutorial();
    void fadeOutTutorial();
    void popRetryButton();
    void pulseStartText();

  private:
    void updateValueExampleCallback(glm::vec4 colour);
};

} // namespace sl
