#pragma once
// The play scene's screens: the start screen, the in-run display, the game-over sequence with its
// continue offer and end-of-run panel, the character panel's navigation, the tutorial, the floating
// messages and the character portrait. Everything it shows follows the game state, the stored
// progress and the skier's distance and gems.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "game/GameState.h"
#include "game/StartAreaScreen.h"

#include <cstdint>
#include <string>

namespace sl {

class Button;
class CameraFollow;
class GameObject;
class Image;
class InterstitialAdController;
class Player;
class RewardedAdsButton;
class Text;
class Transform;
class UITween;

class UIPlayScene : public Component, public StartAreaScreen {
  public:
    static constexpr int kTutorialBelowMeters = 80;     // a best below this shows the tutorial
    static constexpr float kContinueFromMeters = 45;    // runs this long are offered a continue
    static constexpr double kStartAreaDelay = 1.1;      // seconds after the scene starts
    static constexpr double kTutorialFadeInDelay = 0.7; // seconds after entering idle
    static constexpr double kTutorialRemoveDelay = 4.0; // seconds after the run starts
    static constexpr double kBlurResetDelay = 2.0;      // seconds after entering idle
    static constexpr double kGameOverBlurDelay = 1.0;   // seconds after the crash
    static constexpr double kGameOverPanelDelay = 0.3;  // seconds after the blur
    static constexpr double kScoreSoundDelay = 0.15;    // seconds after the end-of-run panel
    static constexpr double kGameOverResetDelay = 1.0;  // seconds after entering idle
    static constexpr double kRespawnAreaDelay = 2.0;    // seconds after the continue

    // Fields in declaration order: the scene's references, and those found at start-up.
    GameObject* levelPlayUI = nullptr;
    GameObject* GameOver = nullptr;
    GameObject* StatsReplay = nullptr;
    GameObject* RewardedOption = nullptr;
    GameObject* SkinsSelectPanel = nullptr;
    GameObject* StartScreen = nullptr;
    Button* replay = nullptr;
    Button* EndRunButton = nullptr;
    Button* RespawnButton = nullptr;
    Button* SkinsSelectButton = nullptr;
    Button* SkinsBackButton = nullptr;
    Button* SkinsButtonStartMenu = nullptr;
    Button* RespawnStartArea = nullptr;
    Button* StartStartArea = nullptr;
    GameObject* newBest = nullptr;
    Button* nextLevel = nullptr;
    GameObject* tutorial = nullptr;
    GameObject* thankYou = nullptr;
    Transform* player = nullptr;
    Player* playerController = nullptr; // start-up
    Transform* tween = nullptr;
    UITween* uiTween = nullptr; // start-up
    GameObject* playerName = nullptr;
    Text* meterText = nullptr; // start-up
    GameObject* meterTextObj = nullptr;
    Text* stonesText = nullptr; // start-up
    GameObject* stonesTextObj = nullptr;
    Text* gemText = nullptr; // start-up
    GameObject* gemTextObj = nullptr;
    CameraFollow* cam = nullptr;
    RewardedAdsButton* rewardedAdsButton = nullptr;
    RewardedAdsButton* rewardedAdsButton_2 = nullptr;
    GameObject* portrait = nullptr;
    std::string sprite_1, sprite_2, sprite_3, sprite_4, sprite_5; // portrait sprite names
    InterstitialAdController* interstitialAdController = nullptr;
    Text* messageText = nullptr; // start-up
    GameObject* messageTextObj = nullptr;
    GameObject* newBestText = nullptr;

    unsigned framePhases() const override { return 0; }
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // A tap area starts the run whenever the scene has one.
    bool offersStartArea() const override { return StartStartArea || RespawnStartArea; }

    // --- what the skier's events and the adverts call ---
    void setNewBest();
    void scaleCurrency();
    void SkinsBack();
    void setPortrait();

    // --- the game-over screen ---
    void EndRun();
    void Respawn();
    void RestartStartGame();
    void failedRewadedAd();
    // The rewarded gem advert completed: adds the reward to the stored total and to the total the skier
    // shows, without counting the run's gems (already stored at the run's end) a second time.
    void rewardGems();

  private:
    void GameManagerOnOnGameStateChanged(GameState state);
    void SkinsSelect();
    void SkinsSelectMainMenu();
    void SkinsBackMainMenu();
    void NextLevel();

    Routine enableStartStartArea();
    Routine fadeInTutorial();
    Routine RemoveTutorial();
    Routine resetBlurEffect();
    Routine setGameOverScreen();
    Routine scoreSound();
    Routine disableGameOver();
    Routine RespawnStartAreaEnable();

    // The player has answered this run's game-over offer ("No thanks" or a failed advert): a second
    // signal of the same crash must not bring the offer back.
    bool offerAnswered_ = false;
    Event<GameState>::Token stateToken_ = 0;
    Event<>::Token newBestToken_ = 0, gemToken_ = 0;
};

} // namespace sl
