/*
 * Starts tweens on the engine's tween system and returns at once, so the movement plays out after
 * each call. Start records the message's colour and position, and gamePlayMessage restores both
 * before it animates, so Start has to run before the first message. The other animations keep no
 * state here, and a target the scene left null is skipped.
 */
#include "ui/UITween.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/TweenSystem.h"

namespace sl {

namespace {
constexpr glm::vec3 kPanelHiddenPosition{0, -800, 0}; // canvas units, below the screen
constexpr glm::vec3 kPanelShownPosition{0, 165, 0};
constexpr double kPanelSlideSeconds = 0.45;

constexpr float kCurrencyPulseScale = 1.2f;
constexpr double kCurrencyPulseSeconds = 0.05; // each way

constexpr float kNewBestPulseScale = 0.55f;
constexpr double kNewBestPulseSeconds = 1.2; // each way

constexpr double kRetryPopDelaySeconds = 0.4;
constexpr double kRetryPopSeconds = 0.7;

constexpr float kStartTextPulseScale = 1.04f;
constexpr double kStartTextPulseSeconds = 1.5; // each way

constexpr double kTutorialFadeSeconds = 1.0;

constexpr glm::vec3 kMessagePopStartScale{0.3f, 0.3f, 0.2f};
constexpr float kMessagePopScale = 1.2f;
constexpr double kMessagePopSeconds = 0.3;
// Counted from the start of a message, the pop ends at 0.3 s, the rise runs from 0.8 to 1.8 s and
// the fade from 1.0 to 1.9 s, so the text moves and fades together for 0.8 s.
constexpr double kMessageRiseDelaySeconds = 0.8;
constexpr double kMessageRiseSeconds = 1.0;
constexpr double kMessageFadeDelaySeconds = 1.0;
constexpr double kMessageFadeSeconds = 0.9;

TweenSystem& Tweens() {
    return Engine::Get().tweenSystem();
}
} // namespace

void UITween::Start() {
    if (!messageTextObj) return;
    messageText = messageTextObj->GetComponent<Text>();
    if (messageText) originalColor = messageText->color;
    messageTextObjPosition = messageTextObj->transform().position();
}

void UITween::slideReset() {
    // Zero seconds puts the panel in its hidden place without a visible slide, ready for the next
    // slide in.
    if (gameOverPanel) Tweens().Move(*gameOverPanel, kPanelHiddenPosition, 0, {.ease = Ease::InOutCubic});
}

void UITween::slideInGameOverPanel() {
    if (gameOverPanel)
        Tweens().Move(*gameOverPanel, kPanelShownPosition, kPanelSlideSeconds, {.ease = Ease::InOutCubic});
}

void UITween::slideOutGameOverPanel() {
    if (gameOverPanel)
        Tweens().Move(*gameOverPanel, kPanelHiddenPosition, kPanelSlideSeconds, {.ease = Ease::InOutCubic});
}

void UITween::scaleCurrency() {
    if (!currencyPanel) return;
    TweenSystem& tweens = Tweens();
    tweens.Scale(*currencyPanel, glm::vec3(kCurrencyPulseScale), kCurrencyPulseSeconds);
    // The shrink begins as the growth ends, so it starts from the grown scale.
    tweens.Scale(*currencyPanel, glm::vec3(1), kCurrencyPulseSeconds, {.delay = kCurrencyPulseSeconds});
}

void UITween::gamePlayMessage() {
    if (!messageTextObj) return;
    TweenSystem& tweens = Tweens();
    GameObject& obj = *messageTextObj;
    // A new message replaces the one on screen, so its rise and fade must not finish later.
    tweens.Cancel(obj);
    // Cancelled tweens may leave the message part way up and half transparent, so both are put
    // back before new tweens start.
    obj.transform().SetPosition(messageTextObjPosition);
    if (messageText) messageText->color = originalColor;
    // The zero-length tween sets the small scale first, so the pop grows from 0.3 to 1.2 whatever
    // scale the last message ended at.
    tweens.Scale(obj, kMessagePopStartScale, 0);
    tweens.Scale(obj, glm::vec3(kMessagePopScale), kMessagePopSeconds);
    tweens.MoveLocalY(obj, UITween::kMessageRiseLocalY, kMessageRiseSeconds,
                      {.delay = kMessageRiseDelaySeconds});
    // Without a text component the object still pops and rises; only the fade is left out.
    if (!messageText) return;
    glm::vec4 faded = originalColor;
    faded.a = 0;
    tweens.Color(obj, originalColor, faded, kMessageFadeSeconds, *this,
                 [](Component& self, glm::vec4 colour) {
                     static_cast<UITween&>(self).updateValueExampleCallback(colour);
                 },
                 {.delay = kMessageFadeDelaySeconds});
}

// One way takes 1.2 s, so going to 0.55 and back takes 2.4 s.
void UITween::newBestEffect() {
    if (newBestScore)
        Tweens().Scale(*newBestScore, glm::vec3(kNewBestPulseScale), kNewBestPulseSeconds,
                       {.pingPong = true});
}

void UITween::fadeInTutorial() {
    for (Image* image : {tutorialImage_1, tutorialImage_2})
        if (image) Tweens().Alpha(*image, 1, kTutorialFadeSeconds);
}

void UITween::fadeOutTutorial() {
    for (Image* image : {tutorialImage_1, tutorialImage_2})
        if (image) Tweens().Alpha(*image, 0, kTutorialFadeSeconds);
}

// Only the end scale is set here, so the bounce shows only if the button was scaled away from 1
// beforehand; it ends 1.1 s after the call.
void UITween::popRetryButton() {
    if (retryButton)
        Tweens().Scale(*retryButton, glm::vec3(1), kRetryPopSeconds,
                       {.delay = kRetryPopDelaySeconds, .ease = Ease::OutBounce});
}

void UITween::pulseStartText() {
    if (startText)
        Tweens().Scale(*startText, glm::vec3(kStartTextPulseScale), kStartTextPulseSeconds,
                       {.ease = Ease::InSine, .pingPong = true});
}

void UITween::updateValueExampleCallback(glm::vec4 colour) {
    if (messageText) messageText->color = colour;
}

} // namespace sl
