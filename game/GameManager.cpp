/*
 * Keeps the game's state and announces each change of it, and moves between scenes, at once or
 * after a crossfade. Awake publishes the instance for its thread; Start then loads the stored
 * totals and enters Intro through UpdateGameState, the path that checks, traces and announces a
 * state. Stored scores and gems are read and written through Progress, while the scene changes go
 * through the Engine.
 */
#include "game/GameManager.h"

#include "audio/AudioManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/fx/Animator.h"
#include "game/Progress.h"

namespace sl {

thread_local GameManager* GameManager::Instance = nullptr;
thread_local Event<GameState> GameManager::OnGameStateChanged;

namespace {
constexpr int kTargetFrameRate = 60;      // the skier's steps are tuned per frame at this rate
constexpr double kCrossfadeSeconds = 1.5; // the overlay covers the screen within this time
} // namespace

const char* GameStateName(GameState s) {
    switch (s) {
    case GameState::Intro:
        return "Intro";
    case GameState::levelIdle:
        return "levelIdle";
    case GameState::levelPlay:
        return "levelPlay";
    case GameState::levelGameOver:
        return "levelGameOver";
    case GameState::levelFinished:
        return "levelFinished";
    }
    return "invalid";
}

const char* SceneName(SceneId s) {
    // Every value other than IntroScene gives PlayScene.
    return s == SceneId::IntroScene ? "IntroScene" : "PlayScene";
}

void GameManager::Awake() {
    Instance = this;
    Engine::Get().time.targetFrameRate = kTargetFrameRate;
}

void GameManager::OnDestroy() {
    // A newer manager may have taken Instance in its Awake; destroying the older one must not
    // clear it.
    if (Instance == this) Instance = nullptr;
}

void GameManager::Start() {
    Engine& e = Engine::Get();
    // Read before Intro is announced, so its handlers find the stored totals in place. Without
    // prefs both members keep the values they had.
    if (e.hasPrefs()) {
        highScore = Progress::StoredBest(e);
        inGameCurrency = Progress::StoredGems(e);
    }
    UpdateGameState(GameState::Intro);
    numberOfSpawnedGround = 0;
    numberOfObstacles = 3;
    progressCounter = 0;
    randomTreesNumber = 4;
}

bool GameManager::UpdateGameState(GameState newState) {
    int v = int(newState);
    // Checked before it is stored, so a refused value leaves the state as it was.
    if (v < int(GameState::Intro) || v > int(GameState::levelFinished)) {
        Log::Warn("UpdateGameState: argument out of range (parameter 'newState', actual value %d)", v);
        return false;
    }
    // Stored before the event is raised, so a handler that reads the state sees the new one.
    // Setting the current state again still announces it.
    state = newState;
    Engine& e = Engine::Get();
    if (e.trace.on()) e.trace.Begin("state").Str("state", GameStateName(newState)).End();
    if (newState == GameState::levelFinished)
        if (AudioManager* bank = e.FindObjectOfType<AudioManager>()) bank->Play("childHappy");
    OnGameStateChanged.Invoke(newState);
    return true;
}

void GameManager::LoadScene(SceneId scene) {
    Engine::Get().LoadScene(SceneName(scene));
}

int GameManager::getBuildIndex() const {
    return Engine::Get().activeScene().buildIndex();
}

Routine GameManager::FadeThenLoad(int buildIndex, bool byName) {
    // Without a transition the wait still runs, so the load comes equally late.
    if (crossfadeTransition) crossfadeTransition->SetTrigger("start");
    co_await Wait{kCrossfadeSeconds};
    Engine& e = Engine::Get();
    // The name is looked up after the wait, so the scene active at that moment is the one
    // reloaded; buildIndex is ignored on this path.
    if (byName)
        e.LoadScene(e.activeScene().name());
    else
        e.LoadScene(buildIndex);
}

Routine GameManager::RestartLevel() {
    return FadeThenLoad(0, true);
}
Routine GameManager::NewLevel() {
    // The index is worked out at the call, before the fade: from scene 1 this loads 2, even if the
    // active scene changes during the wait.
    return FadeThenLoad(getBuildIndex() + 1, false);
}
Routine GameManager::LoadNew() {
    return FadeThenLoad(getBuildIndex() + 1, false);
}

void GameManager::setHighScore(int32_t score) {
    Progress::KeepBest(Engine::Get(), score);
}

void GameManager::setInGameCurrency(int32_t newScore) {
    Progress::KeepGems(Engine::Get(), newScore);
}

int32_t GameManager::StoredGemTotal(Engine& e) {
    return Progress::StoredGems(e);
}

void GameManager::IncrementSpawnedGround() {
    ++numberOfSpawnedGround;
    ++progressCounter;
    if (progressCounter <= 2) {
        ++numberOfObstacles;
        progressCounter = 0;
    }
}

} // namespace sl
