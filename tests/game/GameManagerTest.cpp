// Game flow: the state machine's event, refusal of bad values, scene transitions and stored progress.
#include "game/GameManager.h"
#include "engine/core/Engine.h"
#include "engine/store/Prefs.h"
#include "scenes/GameScenes.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Runs the real play scene and checks GameManager through its public calls, its static event and
// the stored preferences. SetUp registers the scenes, loads one and runs a frame before it takes
// the instance; that pointer is good only until the scene is replaced. The event is static and
// outlives a test, so listeners that capture locals are removed by token before the locals go. The
// last test does its own setup, because stored values must be in place before the scene starts.
struct PlayFixture : ::testing::Test {
    test::TestEngine t{false};
    GameManager* gm = nullptr;
    void SetUp() override {
        RegisterGameScenes(*t);
        t->LoadSceneNow("PlayScene");
        t.Frames(1);
        gm = GameManager::Instance;
        ASSERT_NE(gm, nullptr);
    }
};

TEST_F(PlayFixture, EveryUpdateRaisesTheEventEvenWhenTheStateIsUnchanged) {
    std::vector<GameState> seen;
    // Added after SetUp's frame, so the states raised while the scene started are not in the list.
    auto token = GameManager::OnGameStateChanged.Add(nullptr, [&](GameState s) { seen.push_back(s); });
    gm->UpdateGameState(GameState::levelPlay);
    gm->UpdateGameState(GameState::levelPlay);
    GameManager::OnGameStateChanged.Remove(token);
    EXPECT_EQ(seen, std::vector<GameState>({GameState::levelPlay, GameState::levelPlay}));
}

TEST_F(PlayFixture, AValueOutsideTheStatesIsRefusedBeforeItIsStored) {
    gm->UpdateGameState(GameState::levelPlay);
    int raised = 0;
    auto token = GameManager::OnGameStateChanged.Add(nullptr, [&](GameState) { ++raised; });
    // One value above the states and one below, so both ends of the range check are covered.
    EXPECT_FALSE(gm->UpdateGameState(static_cast<GameState>(7)));
    EXPECT_FALSE(gm->UpdateGameState(static_cast<GameState>(-1)));
    GameManager::OnGameStateChanged.Remove(token);
    EXPECT_EQ(gm->state, GameState::levelPlay);
    // A refused value has to leave listeners uninformed as well, or they would act on a state that
    // was never entered.
    EXPECT_EQ(raised, 0);
}

TEST_F(PlayFixture, RestartWaitsOneAndAHalfSecondsWithTheStateUnchangedThenReloads) {
    gm->UpdateGameState(GameState::levelGameOver);
    gm->StartRoutine(gm->RestartLevel());
    // 1.5 s is 90 frames, so this stops one short of the reload.
    t.Frames(89);
    EXPECT_EQ(GameManager::Instance, gm);
    EXPECT_EQ(gm->state, GameState::levelGameOver);
    // Passes frame 90 and leaves one more for the new scene. From here gm may point at freed
    // memory, so the checks go through Instance.
    t.Frames(2);
    // The new scene's manager may reuse the old one's memory, so check its state, not its address.
    ASSERT_NE(GameManager::Instance, nullptr);
    EXPECT_NE(GameManager::Instance->state, GameState::levelGameOver);
    EXPECT_EQ(t->activeScene().name(), "PlayScene");
}

TEST_F(PlayFixture, LoadSceneByNameIsImmediateAtTheEndOfTheFrame) {
    gm->LoadScene(SceneId::IntroScene);
    // The request is carried out within this one frame, with no wait as in RestartLevel.
    t.Frames(1);
    EXPECT_EQ(t->activeScene().name(), "IntroScene");
    EXPECT_EQ(t->activeScene().buildIndex(), 0);
}

TEST_F(PlayFixture, TheBestIsWrittenOnlyWhenGreaterAndTheGemTotalAlways) {
    Prefs& p = t->prefs();
    gm->setHighScore(120);
    EXPECT_EQ(p.GetInt("highScore"), 120);
    gm->setHighScore(120); // equal: no write
    gm->setHighScore(80);
    EXPECT_EQ(p.GetInt("highScore"), 120);
    // Storing a new best does not touch the field, which was read when the scene started: 0 here,
    // although 120 is stored.
    EXPECT_EQ(gm->getHighScore(), 0) << "the field keeps its scene-start value";
    gm->setInGameCurrency(33);
    EXPECT_EQ(p.GetInt("inGameCurrency"), 33);
    // A smaller total replaces the larger one, unlike the best.
    gm->setInGameCurrency(5);
    EXPECT_EQ(p.GetInt("inGameCurrency"), 5);
}

TEST_F(PlayFixture, CountersFollowTheirOddRules) {
    EXPECT_EQ(gm->getWaveCounter(), 1);
    gm->incrementWaveInternalCounter();
    gm->incrementWaveInternalCounter();
    gm->resetWaveInternalCounter();
    // This counter resets to 1, as does the straight one below, while the curve counter resets to
    // 0.
    EXPECT_EQ(gm->getWaveInternalCounter(), 1);
    gm->resetStraightCounterInternal();
    EXPECT_EQ(gm->getStraightCounterInternal(), 1);
    gm->incrementCurveCounterInternal();
    gm->resetCurveCounterInternal();
    EXPECT_EQ(gm->getCurveCounterInternal(), 0);
    EXPECT_TRUE(gm->getEnemyWave());
    // Takes no argument: a single call turns the starting true into false.
    gm->setEnemyWave();
    EXPECT_FALSE(gm->getEnemyWave());
    EXPECT_EQ(gm->getRandomTreesNumber(), 4);
    gm->intcrementRandomTreesNumber();
    EXPECT_EQ(gm->getRandomTreesNumber(), 5);
    for (int i = 0; i < 3; ++i)
        gm->IncrementSpawnedGround();
    EXPECT_EQ(gm->GetNumberOfSpawnedGround(), 3);
    // Nothing here sets the obstacle number directly; it reads 6 once three grounds have been
    // counted.
    EXPECT_EQ(gm->GetNumberOfObstacles(), 6);
}

TEST(GameManagerStart, ReadsStoredProgressBeforeRaisingIntro) {
    test::TestEngine t(false);
    // Written before the scene is loaded, since the manager reads its progress as it starts.
    t->prefs().SetInt("highScore", 250);
    t->prefs().SetInt("inGameCurrency", 17);
    RegisterGameScenes(*t);
    t->LoadSceneNow("PlayScene");
    // -1 is neither the stored best nor the empty default of 0, so it would show that Intro was
    // never raised.
    int32_t bestAtIntro = -1;
    // Added after the load but before the first frame, which is when the manager raises Intro.
    // Reading the best inside the listener proves the order: raising first would give a value
    // other than 250.
    auto token = GameManager::OnGameStateChanged.Add(nullptr, [&](GameState s) {
        if (s == GameState::Intro) bestAtIntro = GameManager::Instance->getHighScore();
    });
    t.Frames(1);
    GameManager::OnGameStateChanged.Remove(token);
    EXPECT_EQ(bestAtIntro, 250);
    EXPECT_EQ(GameManager::Instance->getInGameCurrency(), 17);
}

} // namespace
} // namespace sl
