// The play scene's advert components against the real house-advert service, in a small scene built
// here: the initializer's preload, the interstitial's loaded state, the rewarded buttons' guard,
// handlers, rewards and failures.
#include "audio/AudioManager.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/GameObject.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UIRect.h"
#include "game/GameManager.h"
#include "online/HouseAdService.h"
#include "support/TestEngine.h"
#include "ui/UIPlayScene.h"
#include "ui/adverts/AdsInitializer.h"
#include "ui/adverts/AdvertCard.h"
#include "ui/adverts/InterstitialAdController.h"
#include "ui/adverts/RewardedAdsButton.h"

#include <cmath>
#include <gtest/gtest.h>

namespace sl {
namespace {

// Builds a small play scene around the advert components and checks them through button state,
// callback counts, prefs and panels. Start installs the service, registers the scene and loads it,
// and Build points the fixture's members at the new objects on each load. Tests then load the
// rewarded units, press buttons and step frames, because the service's answers arrive on later
// frames. Options, the platform and the choice of buttons must be settled before Start, while the
// game state must be set before the answer that depends on it arrives.
constexpr const char* kCounterKey = "sessionBeforeInterstitialAd";

struct AdComponents : ::testing::Test {
    test::TestEngine t{false};
    // Null until Start installs the service.
    HouseAdService* ads = nullptr;
    // Set again by every load of the scene.
    GameManager* gm = nullptr;
    UIPlayScene* ui = nullptr;
    GameObject* rewardedOption = nullptr;
    GameObject* statsReplay = nullptr;
    Button* button[3] = {};
    RewardedAdsButton* rewarded = nullptr;
    InterstitialAdController* interstitial = nullptr;
    // Build reads these, so a test changes them before Start; a false entry leaves that button
    // null.
    bool withButtons[3] = {true, true, true};

    Button* MakeButton(Scene& s, const char* name) {
        GameObject& go = s.CreateObject(name);
        go.AddComponent<UIRect>();
        return &go.AddComponent<Button>();
    }
    // Runs inside each load of "Play", so after a reload the members name the new scene's
    // components and no longer the destroyed ones.
    void Build(Scene& s) {
        GameObject& bank = s.CreateObject("AudioManager");
        // Clicks() finds presses by this clip's file name, so the two must stay the same.
        bank.AddComponent<AudioManager>().sounds.push_back(Sound{"uiClick", "uiClick.wav"});
        gm = &s.CreateObject("GameManager").AddComponent<GameManager>();
        rewardedOption = &s.CreateObject("RewardedOption");
        statsReplay = &s.CreateObject("StatsReplay");
        // Hidden at first, so a test that finds it active knows a failure callback opened it.
        statsReplay->SetActive(false);
        const char* names[3] = {"RespawnAdButton", "CharacterAdButton", "GemAdButton"};
        for (int i = 0; i < 3; ++i)
            button[i] = withButtons[i] ? MakeButton(s, names[i]) : nullptr;
        GameObject& screens = s.CreateObject("UIPlayScene");
        ui = &screens.AddComponent<UIPlayScene>();
        ui->RewardedOption = rewardedOption;
        ui->StatsReplay = statsReplay;
        // The initializer wakes before the controller it preloads.
        GameObject& go = s.CreateObject("Adverts");
        AdsInitializer& init = go.AddComponent<AdsInitializer>();
        interstitial = &go.AddComponent<InterstitialAdController>();
        init.interstitialAdController = interstitial;
        rewarded = &go.AddComponent<RewardedAdsButton>();
        rewarded->_showAdButton = button[0];
        rewarded->_showAdButton2 = button[1];
        rewarded->_showAdButton3 = button[2];
        rewarded->uIPlayScene = ui;
        ui->rewardedAdsButton = rewarded;
        ui->interstitialAdController = interstitial;
    }
    // The service goes in before the scene loads, because the scene's initializer asks for it as
    // it starts. One frame is then enough for initialisation to be answered, but not for the
    // interstitial's load.
    void Start(const std::vector<std::string>& options = {}) {
        AdsSettings settings;
        std::string error;
        ASSERT_TRUE(AdsSettings::Parse(options, settings, error)) << error;
        ads = &HouseAdService::Install(settings);
        AdvertCard::UseFor(*ads);
        auto& rec = static_cast<RecordingAudio&>(t->audio());
        // Clicks() reads the recorded calls back, so they have to be kept from before the scene
        // loads.
        rec.keepCalls = true;
        t->RegisterScene("Play", 0, [this](Scene& s) { Build(s); });
        t->LoadSceneNow("Play");
        t.Frames(1);
    }
    // Converts seconds to whole frames at 60 per second: 0.5 becomes 30 frames.
    void Seconds(double s) { t.Frames(int(std::llround(s * 60))); }
    // Asks for all the rewarded units and waits a second, which is longer than the service takes
    // to answer a load, whether it succeeds or fails.
    void LoadRewarded() {
        rewarded->LoadAd();
        Seconds(1);
    }
    // Walks the recorded calls in order. A "clip" call ties an id to the click sound, and each
    // later "play" with that id counts. Until the clip is seen the id is -1, so nothing matches.
    // The total runs from the start of the test, so callers compare two readings.
    int Clicks() {
        auto& rec = static_cast<RecordingAudio&>(t->audio());
        int id = -1, plays = 0;
        for (const auto& c : rec.calls()) {
            if (c.op == "clip" && c.clip == "uiClick.wav") id = int(c.id);
            if (c.op == "play" && int(c.id) == id) ++plays;
        }
        return plays;
    }
    // Sets the state directly, without playing a run. The continue unit's failure withdraws the
    // offer only in this state.
    void GameOver() { gm->state = GameState::levelGameOver; }
};

TEST_F(AdComponents, TheSceneStartInitialisesTheServiceAndPreloadsTheInterstitial) {
    Start();
    EXPECT_TRUE(ads->isInitialized());
    EXPECT_FALSE(interstitial->IsLoaded()) << "asked for, not loaded yet";
    Seconds(1);
    EXPECT_TRUE(interstitial->IsLoaded());
    EXPECT_EQ(interstitial->adUnitId(), "Interstitial_Android");

    // The shown advert is used up; the next scene start finds the service ready and loads again at once.
    interstitial->ShowAd();
    EXPECT_FALSE(interstitial->IsLoaded());
    // After the reload the member names the new controller, whose own load has still to be
    // answered although the service is already initialised.
    t->LoadScene("Play");
    t.Frames(2);
    EXPECT_FALSE(interstitial->IsLoaded());
    Seconds(1);
    EXPECT_TRUE(interstitial->IsLoaded());
}

TEST_F(AdComponents, OnIOSTheInterstitialUsesTheIOSUnit) {
    // Set before Start so the components see the platform from their first moment.
    t->platformName = "ios";
    Start();
    Seconds(1);
    EXPECT_EQ(interstitial->adUnitId(), "Interstitial_iOS");
    EXPECT_TRUE(ads->isLoaded("Interstitial_iOS"));
}

TEST_F(AdComponents, WithoutAServiceNothingInitialisesAndEveryAdvertFailsThroughItsCallbacks) {
    Start({"none"});
    Seconds(1);
    EXPECT_FALSE(ads->isInitialized());
    EXPECT_FALSE(interstitial->IsLoaded());
    // The state has to be in place before the load answers, since the failure is judged when it
    // arrives.
    GameOver();
    LoadRewarded();
    EXPECT_FALSE(rewardedOption->activeSelf()) << "the continue offer gives way to the end-of-run panel";
    EXPECT_TRUE(statsReplay->activeSelf());
    // Three units fail here, but only the continue unit's failure is counted.
    EXPECT_EQ(rewarded->interfaceCalls().failedRewadedAd, 1);
}

TEST_F(AdComponents, ButtonsWaitUntilTheirAdvertHasLoaded) {
    Start();
    for (Button* b : button)
        EXPECT_FALSE(b->interactable());
    rewarded->LoadAd();
    // Five frames are about 0.08 seconds, well short of the shortest load delay of 0.3.
    t.Frames(5);
    EXPECT_FALSE(button[0]->interactable());
    Seconds(1);
    for (Button* b : button) {
        EXPECT_TRUE(b->interactable());
        EXPECT_EQ(b->listenerCount(), 1u);
    }
}

TEST_F(AdComponents, DoubleClicksAndHandlersAddedTwiceShowTheAdvertOnce) {
    Start();
    LoadRewarded();
    LoadRewarded();
    // Two listeners mean one press runs the handler twice. The first run shows the advert and
    // raises the guard; the second finds the guard up and only plays the click.
    ASSERT_EQ(button[0]->listenerCount(), 2u) << "a unit that loads again adds its handler again";
    const int clicksBefore = Clicks();
    button[0]->Click();
    EXPECT_EQ(ads->showingUnit(), "Rewarded_Android");
    EXPECT_FALSE(button[0]->interactable());
    EXPECT_TRUE(rewarded->showAdPending());
    // A second press on another offer while the first is asked for only clicks.
    button[2]->Click();
    EXPECT_EQ(ads->showingUnit(), "Rewarded_Android");
    EXPECT_TRUE(button[2]->interactable());
    // Two handlers on each of two pressed buttons give 2 + 2 = 4 clicks, although one advert is
    // shown.
    EXPECT_EQ(Clicks() - clicksBefore, 4) << "every handler of both presses clicks";
    t.Frames(1);
    EXPECT_TRUE(ads->isLoaded("Rewarded_Android_3")) << "the guarded press asked the service for nothing";
}

TEST_F(AdComponents, AskingForARewardedAdvertResetsTheInterstitialCounterWatchedOrNot) {
    Start({"fail-show"});
    // Starts away from zero so that the reset can be seen. It is checked before any frame runs, so
    // the press itself does it and not the show's result, which is a failure here.
    t->prefs().SetInt(kCounterKey, 5);
    LoadRewarded();
    button[1]->Click();
    EXPECT_EQ(t->prefs().GetInt(kCounterKey), 0);
    t.Frames(1);
    EXPECT_FALSE(ads->isShowing());
}

// One press and the way its advert ends. An empty `calls` expects no reward callback at all.
struct RewardCase {
    int button; // 0..2
    const char* result;
    RewardedAdsButton::InterfaceCalls calls;
};

class AdRewards : public AdComponents, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(AdRewards, OnlyAnAdvertWatchedToTheEndGrantsItsReward) {
    const RewardCase& c = GetParam();
    Start();
    GameOver();
    t->prefs().SetInt("inGameCurrency", 250);
    LoadRewarded();
    button[c.button]->Click();
    // Lets the advert get under way before it is ended early, as a script line would do it.
    t.Frames(10);
    // The table counts buttons from 0 while adUnitId counts units from 1, hence the + 1.
    HouseAdService::EndFromScriptLine(rewarded->adUnitId(c.button + 1), c.result);
    t.Frames(1);
    const auto& got = rewarded->interfaceCalls();
    EXPECT_EQ(got.respawn, c.calls.respawn);
    EXPECT_EQ(got.selectPlayer, c.calls.selectPlayer);
    EXPECT_EQ(got.skinsBack, c.calls.skinsBack);
    EXPECT_EQ(got.rewardGems, c.calls.rewardGems);
    EXPECT_EQ(got.failedRewadedAd, 0);
    EXPECT_FALSE(rewarded->showAdPending()) << "any completion clears the guard";
    // The gem reward adds 100, so 250 becomes 350; every other case must leave the balance alone.
    EXPECT_EQ(t->prefs().GetInt("inGameCurrency"), c.calls.rewardGems ? 350 : 250);
    // The gem button hides itself once its reward is granted and stays up otherwise.
    EXPECT_EQ(button[2]->gameObject().activeSelf(), c.calls.rewardGems == 0);
}

INSTANTIATE_TEST_SUITE_P(Units, AdRewards,
                         ::testing::Values(RewardCase{0, "complete", {1, 0, 0, 0, 0}},
                                           RewardCase{0, "skip", {}}, RewardCase{0, "unknown", {}},
                                           RewardCase{1, "complete", {0, 0, 1, 0, 0}},
                                           RewardCase{1, "skip", {}},
                                           RewardCase{2, "complete", {0, 0, 0, 1, 0}},
                                           RewardCase{2, "unknown", {}}));

TEST_F(AdComponents, TheGemButtonComesBackWithEveryLoad) {
    Start();
    LoadRewarded();
    button[2]->Click();
    // The advert runs to its natural end here, with half a second to spare, instead of being ended
    // by a script line.
    Seconds(HouseAdService::kRewardedSeconds + 0.5);
    ASSERT_EQ(rewarded->interfaceCalls().rewardGems, 1);
    EXPECT_FALSE(button[2]->gameObject().activeSelf());
    rewarded->LoadAd();
    // No frame has run since LoadAd, so the button returns on the request and not on the load's
    // answer.
    EXPECT_TRUE(button[2]->gameObject().activeSelf());
}

// One advert rule and the state it fails in. The count is 0 or 1 and also tells which panel must
// be up.
struct FailureCase {
    const char* option;
    GameState state;
    int failedRewadedAd;
};

class AdLoadFailures : public AdComponents, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AdLoadFailures, OnlyTheContinueUnitOnTheGameOverScreenWithdrawsTheOffer) {
    const FailureCase& c = GetParam();
    Start({c.option});
    gm->state = c.state;
    LoadRewarded();
    EXPECT_EQ(rewarded->interfaceCalls().failedRewadedAd, c.failedRewadedAd);
    // A count of 0 keeps the offer and leaves the end-of-run panel hidden; a count of 1 swaps the
    // two.
    EXPECT_EQ(rewardedOption->activeSelf(), c.failedRewadedAd == 0);
    EXPECT_EQ(statsReplay->activeSelf(), c.failedRewadedAd == 1);
}

// The first two rows fail the other offers' units and must change nothing. The fourth fails the
// continue unit outside the game-over state. The last fails all three units and still counts once.
INSTANTIATE_TEST_SUITE_P(
    Units, AdLoadFailures,
    ::testing::Values(FailureCase{"_Rewarded_Android_2:load=fail", GameState::levelGameOver, 0},
                      FailureCase{"Rewarded_Android_3:load=fail", GameState::levelGameOver, 0},
                      FailureCase{"Rewarded_Android:load=fail", GameState::levelGameOver, 1},
                      FailureCase{"Rewarded_Android:load=fail", GameState::levelIdle, 0},
                      FailureCase{"fail-load", GameState::levelGameOver, 1}));

TEST_F(AdComponents, ContinueLoadedAndTheGemUnitFailingKeepsTheOffer) {
    // The units answer independently: the failed one leaves only its own button disabled.
    Start({"Rewarded_Android_3:load=fail"});
    GameOver();
    LoadRewarded();
    EXPECT_TRUE(button[0]->interactable());
    EXPECT_FALSE(button[2]->interactable());
    EXPECT_TRUE(rewardedOption->activeSelf());
    button[0]->Click();
    EXPECT_EQ(ads->showingUnit(), "Rewarded_Android");
}

TEST_F(AdComponents, AfterAShowFailureANewPressShowsAnAdvert) {
    Start({"Rewarded_Android:show=fail"});
    GameOver();
    LoadRewarded();
    button[0]->Click();
    t.Frames(1);
    EXPECT_FALSE(ads->isShowing());
    EXPECT_FALSE(rewarded->showAdPending());
    EXPECT_EQ(rewarded->interfaceCalls().failedRewadedAd, 1);
    EXPECT_TRUE(button[0]->interactable()) << "its advert is still loaded";
    // The rule names only the first unit, so this show can succeed, provided the failure has
    // cleared the guard.
    button[2]->Click();
    EXPECT_EQ(ads->showingUnit(), "Rewarded_Android_3");
}

TEST_F(AdComponents, AComponentWithOnlySomeButtonsSkipsTheOthers) {
    withButtons[1] = withButtons[2] = false;
    Start();
    LoadRewarded();
    // Called directly because there is no third button to press; the unit loads and pays out
    // without one.
    rewarded->ShowAd3();
    EXPECT_EQ(ads->showingUnit(), "Rewarded_Android_3");
    Seconds(HouseAdService::kRewardedSeconds + 0.5);
    EXPECT_EQ(rewarded->interfaceCalls().rewardGems, 1);
}

TEST_F(AdComponents, AnswersForAReloadedSceneNeverReachItsDestroyedComponents) {
    Start();
    // No frame runs before the reload is requested, so the load is still unanswered when the scene
    // that asked for it goes away.
    rewarded->LoadAd();
    t->LoadScene("Play");
    t.Frames(1);
    Seconds(1);
    // These are the new scene's buttons. Nothing has loaded rewarded adverts for them, so an
    // enabled button or a listener would mean an old answer had leaked across.
    for (Button* b : button) {
        EXPECT_FALSE(b->interactable()) << b->gameObject().name();
        EXPECT_EQ(b->listenerCount(), 0u);
    }
    EXPECT_FALSE(rewarded->showAdPending());
    EXPECT_TRUE(ads->isLoaded("Rewarded_Android")) << "the service kept what loaded";
}

TEST_F(AdComponents, AReplayPastTheCountShowsTheInterstitialOnlyWhenItHasLoaded) {
    // The rule leaves the interstitial's load unanswered, so the controller never counts as
    // loaded.
    Start({"Interstitial_Android:load=never"});
    t->prefs().SetInt(kCounterKey, 7);
    Seconds(1);
    ui->RestartStartGame();
    t.Frames(1);
    EXPECT_FALSE(ads->isShowing());
    // With no advert to show, the restart also leaves the counter at 7 instead of resetting it.
    EXPECT_EQ(t->prefs().GetInt(kCounterKey), 7);
}

} // namespace
} // namespace sl
