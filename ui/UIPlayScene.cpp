#include "ui/UIPlayScene.h"

#include "engine/core/Engine.h"
#include "engine/store/Prefs.h"
#include "game/GameManager.h"
#include "skier/Player.h"
#include "ui/GameMessages.h"

namespace sl {

void UIPlayScene::Awake() {}
void UIPlayScene::Start() {}
void UIPlayScene::OnDestroy() {}

void UIPlayScene::gamePlayMessages(const std::string& message) {
    ShowGameMessage(message);
}

void UIPlayScene::setNewBest() {
    ++newBestCount_;
    Engine& e = Engine::Get();
    if (e.trace.on()) e.trace.Begin("ui").Str("object", "newBestText").Bool("active", true).End();
}

void UIPlayScene::scaleCurrency() {}
void UIPlayScene::SkinsBack() {}
void UIPlayScene::reloadScene() {}
void UIPlayScene::setPortrait() {}
void UIPlayScene::EndRun() {}
void UIPlayScene::Respawn() {}
void UIPlayScene::RestartStartGame() {}
void UIPlayScene::failedRewadedAd() {}

void UIPlayScene::rewardGems() {
    Engine& e = Engine::Get();
    if (e.hasPrefs()) {
        const int32_t total = e.prefs().GetInt("inGameCurrency") + kRewardGems;
        // A paid reward must survive a kill right after it.
        e.prefs().SetInt("inGameCurrency", total, true);
    }
    if (playerController) playerController->addInGameCurrencyTotal(kRewardGems);
}

} // namespace sl
