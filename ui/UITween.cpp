#include "ui/UITween.h"

namespace sl {

void UITween::Start() {}
void UITween::slideReset() {}
void UITween::slideInGameOverPanel() {}
void UITween::slideOutGameOverPanel() {}
void UITween::scaleCurrency() {}
void UITween::gamePlayMessage() {}
void UITween::newBestEffect() {}
void UITween::fadeInTutorial() {}
void UITween::fadeOutTutorial() {}
void UITween::popRetryButton() {}
void UITween::pulseStartText() {}
void UITween::updateValueExampleCallback(glm::vec4) {}

} // namespace sl
