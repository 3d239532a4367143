/*
 * Shows and hides the panels of the play scene as the game state changes, and turns their buttons
 * into calls on the game manager, the skier and the adverts. Awake() subscribes to the state, best
 * and gem events and takes over the message sink; Start() wires the buttons and finds the text
 * components. Several changes run as routines that wait before touching a panel, so the state can
 * have moved on when they wake; CurrentState() and offerAnswered_ guard some of them against that.
 */
#include "ui/UIPlayScene.h"

#include "audio/AudioManager.h"
#include "camera/CameraFollow.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/GameEvents.h"
#include "game/GameManager.h"
#include "game/GameMessages.h"
#include "game/Progress.h"
#include "game/ProgressKeys.h"
#include "skier/Player.h"
#include "ui/MenuWidgets.h"
#include "ui/UITween.h"
#include "ui/adverts/InterstitialAdController.h"
#include "ui/adverts/RewardedAdsButton.h"

#include <cstdio>

namespace sl {

using menu::PlayClick;
using menu::Show;

namespace {
// Without a manager the state reads as Intro, so the handlers that act only in levelIdle or
// levelGameOver change no panel.
GameState CurrentState() {
    return GameManager::Instance ? GameManager::Instance->state : GameState::Intro;
}
} // namespace

// ---------------------------------------------------------------- start-up

void UIPlayScene::Awake() {
    stateToken_ = GameManager::OnGameStateChanged.Add(
        this, [this](GameState s) { GameManagerOnOnGameStateChanged(s); });
    newBestToken_ = GameEvents::NewBest.Add(this, [this] { setNewBest(); });
    gemToken_ = GameEvents::GemPicked.Add(this, [this] { scaleCurrency(); });
    // Every floating message of the scene, whoever sends it, lands here while the interface lives.
    std::weak_ptr<const bool> life = lifeToken();
    // The sink is global and could outlive this object, so the life token is tested before any
    // member is touched. messageText is read at call time: a message sent before Start() has found
    // it sets no text.
    gGameMessageSink = [this, life](const std::string& text) {
        auto alive = life.lock();
        if (!alive || !*alive) return;
        if (messageText) messageText->SetText(text);
        if (uiTween) uiTween->gamePlayMessage();
    };
}

void UIPlayScene::OnDestroy() {
    // The listeners and the sink hold this object's address; all are taken out here so that no
    // later event calls into it.
    GameManager::OnGameStateChanged.Remove(stateToken_);
    GameEvents::NewBest.Remove(newBestToken_);
    GameEvents::GemPicked.Remove(gemToken_);
    gGameMessageSink = nullptr;
}

void UIPlayScene::Start() {
    if (player) playerController = player->gameObject().GetComponent<Player>();

    auto bind = [this](Button* b, void (UIPlayScene::*op)()) {
        if (b) b->AddListener([this, op] { (this->*op)(); });
    };
    bind(replay, &UIPlayScene::RestartStartGame);
    bind(EndRunButton, &UIPlayScene::EndRun);
    bind(RespawnButton, &UIPlayScene::Respawn);
    bind(nextLevel, &UIPlayScene::NextLevel);
    bind(SkinsSelectButton, &UIPlayScene::SkinsSelect);
    bind(SkinsBackButton, &UIPlayScene::SkinsBack);
    bind(SkinsButtonStartMenu, &UIPlayScene::SkinsSelectMainMenu);
    bind(SkinsBackButton, &UIPlayScene::SkinsBackMainMenu);

    if (RespawnStartArea) Show(&RespawnStartArea->gameObject(), false);
    if (StartStartArea) Show(&StartStartArea->gameObject(), false);
    Show(levelPlayUI, false);
    Show(newBestText, false);

    if (tween) uiTween = tween->gameObject().GetComponent<UITween>();
    Show(StartScreen, true);
    // The tap area was hidden above and comes back only after kStartAreaDelay, so it is not there
    // while the start screen first appears.
    StartRoutine(enableStartStartArea());

    if (meterTextObj) meterText = meterTextObj->GetComponent<Text>();
    if (stonesTextObj) stonesText = stonesTextObj->GetComponent<Text>();
    if (gemTextObj) gemText = gemTextObj->GetComponent<Text>();
    if (messageTextObj) messageText = messageTextObj->GetComponent<Text>();

    if (StartStartArea) Engine::Get().ui().SendBeginDrag(StartStartArea->gameObject().name());
    setPortrait();
    if (messageText) messageText->SetText("");
}

Routine UIPlayScene::enableStartStartArea() {
    co_await Wait{kStartAreaDelay};
    if (StartStartArea) Show(&StartStartArea->gameObject(), true);
}

// ---------------------------------------------------------------- game states

void UIPlayScene::GameManagerOnOnGameStateChanged(GameState state) {
    switch (state) {
    case GameState::Intro:
        break;
    case GameState::levelIdle: {
        offerAnswered_ = false;
        StartRoutine(disableGameOver());
        const GameManager* gm = GameManager::Instance;
        // Only a player whose best is below kTutorialBelowMeters gets the tutorial: the object is
        // activated now and faded in later by the routine.
        if (gm && gm->getHighScore() < kTutorialBelowMeters) {
            Show(tutorial, true);
            StartRoutine(fadeInTutorial());
        }
        StartRoutine(resetBlurEffect());
        break;
    }
    case GameState::levelPlay:
        // A new run may earn a new offer; left at true, the flag would keep the next game-over
        // panel from opening.
        offerAnswered_ = false;
        if (RespawnStartArea) Show(&RespawnStartArea->gameObject(), false);
        Show(levelPlayUI, true);
        Show(StatsReplay, false);
        Show(RewardedOption, false);
        Show(StartScreen, false);
        // The fade starts first; RemoveTutorial() switches the object off only after
        // kTutorialRemoveDelay, as doing it here would cut the fade off.
        if (uiTween) uiTween->fadeOutTutorial();
        StartRoutine(RemoveTutorial());
        break;
    case GameState::levelGameOver:
        StartRoutine(setGameOverScreen());
        break;
    case GameState::levelFinished:
        if (GameManager::Instance && GameManager::Instance->getBuildIndex() > 2)
            Show(thankYou, true);
        else if (nextLevel)
            Show(&nextLevel->gameObject(), true);
        break;
    }
}

Routine UIPlayScene::fadeInTutorial() {
    co_await Wait{kTutorialFadeInDelay};
    // A run started within the delay has faded the tutorial out already; it must not come back over it.
    if (uiTween && CurrentState() == GameState::levelIdle) uiTween->fadeInTutorial();
}

Routine UIPlayScene::RemoveTutorial() {
    co_await Wait{kTutorialRemoveDelay};
    Show(tutorial, false);
}

Routine UIPlayScene::resetBlurEffect() {
    co_await Wait{kBlurResetDelay};
    if (cam) cam->resetUIBlur();
}

// ---------------------------------------------------------------- messages, marker, portrait

void UIPlayScene::setNewBest() {
    Show(newBestText, true);
    if (uiTween) uiTween->newBestEffect();
}

void UIPlayScene::scaleCurrency() {
    if (uiTween) uiTween->scaleCurrency();
}

void UIPlayScene::setPortrait() {
    if (!portrait) return;
    Image* img = portrait->GetComponent<Image>();
    if (!img) return;
    Engine& e = Engine::Get();
    const int selected = e.hasPrefs() ? e.prefs().GetInt(progress::kSelectedKey) : 0;
    // The pictures are not in character order.
    const std::string* sprite = &sprite_1;
    // Stored numbers 0, 1 and 2 take sprite_1, sprite_2 and sprite_3, but 3 takes sprite_5 and 4
    // takes sprite_4; any other number falls back to sprite_1.
    switch (selected) {
    case 1:
        sprite = &sprite_2;
        break;
    case 2:
        sprite = &sprite_3;
        break;
    case 3:
        sprite = &sprite_5;
        break;
    case 4:
        sprite = &sprite_4;
        break;
    default:
        break;
    }
    img->SetSprite(*sprite);
}

void UIPlayScene::NextLevel() {
    if (GameManager* gm = GameManager::Instance) gm->StartNewLevel();
}

// ---------------------------------------------------------------- the character panel

void UIPlayScene::SkinsSelect() {
    PlayClick();
    // The panel opens only before or after a run; after a crash it takes the place of the stats,
    // and SkinsBack() puts them back. In other states the method leaves before LoadAd(), so no
    // advert is loaded for a panel that stays shut.
    const GameState s = CurrentState();
    if (s == GameState::levelIdle) {
        Show(SkinsSelectPanel, true);
    } else if (s == GameState::levelGameOver) {
        Show(StatsReplay, false);
        Show(SkinsSelectPanel, true);
    } else {
        return;
    }
    if (rewardedAdsButton_2) rewardedAdsButton_2->LoadAd();
}

void UIPlayScene::SkinsSelectMainMenu() {
    PlayClick();
    Show(StartScreen, false);
    Show(SkinsSelectPanel, true);
    Show(tutorial, false);
    if (rewardedAdsButton_2) rewardedAdsButton_2->LoadAd();
}

void UIPlayScene::SkinsBack() {
    PlayClick();
    const GameState s = CurrentState();
    if (s == GameState::levelIdle) {
        Show(SkinsSelectPanel, false);
        Show(StartScreen, true);
    } else if (s == GameState::levelGameOver) {
        Show(SkinsSelectPanel, false);
        Show(StatsReplay, true);
    }
}

void UIPlayScene::SkinsBackMainMenu() {
    PlayClick();
    Show(SkinsSelectPanel, false);
    Show(tutorial, true);
}

// ---------------------------------------------------------------- the game-over screen

Routine UIPlayScene::setGameOverScreen() {
    co_await Wait{kGameOverBlurDelay};
    if (cam) cam->setUIBlur();
    co_await Wait{kGameOverPanelDelay};
    // Tested after the waits, because a routine started by a second signal may still be waiting
    // when the player turns the offer down; going on would put the offer back in place of the
    // stats.
    if (offerAnswered_) co_return;
    if (uiTween) uiTween->slideInGameOverPanel();
    const float distance = playerController ? playerController->getDistance() : 0.0f;
    if (meterText) {
        char buf[24];
        // The cast drops the fraction, so 57.9 shows as "57m", but the choice of panel below uses
        // the full distance. A 32-bit int needs at most 11 characters, so with the m and the
        // terminator 13 of the 24 bytes are enough.
        std::snprintf(buf, sizeof buf, "%dm", int(distance));
        meterText->SetText(buf);
    }
    if (stonesText)
        stonesText->SetText(std::to_string(playerController ? playerController->getInGameCurrencyRun() : 0));
    Show(levelPlayUI, false);
    Show(GameOver, true);
    // The two panels share one place: a second pass (a second signal of the same crash) must not
    // leave the other one showing under it.
    if (distance < kContinueFromMeters) {
        Show(RewardedOption, false);
        Show(StatsReplay, true);
        StartRoutine(scoreSound());
    } else {
        Show(StatsReplay, false);
        Show(RewardedOption, true);
        if (rewardedAdsButton) rewardedAdsButton->LoadAd();
    }
    Show(playerName, true);
}

Routine UIPlayScene::scoreSound() {
    co_await Wait{kScoreSoundDelay};
    if (AudioManager* bank = AudioManager::instance) bank->Play("score");
}

void UIPlayScene::EndRun() {
    PlayClick();
    offerAnswered_ = true;
    Show(RewardedOption, false);
    if (uiTween) {
        // The panel has already slid in for the offer; slideReset() comes first so that it can
        // slide in again with the stats.
        uiTween->slideReset();
        uiTween->slideInGameOverPanel();
    }
    Show(StatsReplay, true);
    setPortrait();
    StartRoutine(scoreSound());
}

void UIPlayScene::Respawn() {
    PlayClick();
    if (uiTween) uiTween->slideOutGameOverPanel();
    if (playerController) playerController->respawnGame();
    // The tap area is shown only if the state is levelIdle when the routine's delay ends.
    StartRoutine(RespawnStartAreaEnable());
}

Routine UIPlayScene::RespawnStartAreaEnable() {
    co_await Wait{kRespawnAreaDelay};
    // A run started meanwhile (the space key) needs no tap area over it.
    if (RespawnStartArea && CurrentState() == GameState::levelIdle)
        Show(&RespawnStartArea->gameObject(), true);
}

// Closes the offer as EndRun() does, with the stats in its place and the flag set against a late
// second pass, but without the click, the slide or a new portrait.
void UIPlayScene::failedRewadedAd() {
    offerAnswered_ = true;
    Show(RewardedOption, false);
    Show(StatsReplay, true);
    StartRoutine(scoreSound());
}

Routine UIPlayScene::disableGameOver() {
    co_await Wait{kGameOverResetDelay};
    Show(GameOver, false);
    Show(newBest, false);
    if (nextLevel) Show(&nextLevel->gameObject(), false);
    Show(StatsReplay, false);
    Show(RewardedOption, false);
}

// Character selection ends here too, through PlayerSelector::selectPlayer(), so picking a
// character also asks for the replay advert before the restart.
void UIPlayScene::RestartStartGame() {
    PlayClick();
    if (interstitialAdController) interstitialAdController->OfferOnReplay();
    if (GameManager* gm = GameManager::Instance) gm->Restart();
    if (playerController) playerController->FirstTurn();
}

void UIPlayScene::rewardGems() {
    const int32_t total = Progress::AddRewardGems(Engine::Get());
    if (gemText) gemText->SetText(std::to_string(total));
    // The run's gems are already in the stored total, so the skier's own total only gains the reward.
    if (playerController) playerController->addInGameCurrencyTotal(Progress::kRewardGems);
}

} // namespace sl
