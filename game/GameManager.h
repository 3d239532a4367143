#pragma once
// The one component of each scene that holds the game state, the course counters and the progress
// read from the store. Every state change goes through UpdateGameState, which raises
// OnGameStateChanged synchronously, even when the state does not change.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "game/GameState.h"

#include <algorithm>
#include <cstdint>

namespace sl {

class Animator;
class Engine;

// Gem totals saturate at the largest 32-bit value instead of wrapping, and never go below zero.
inline int32_t ClampGemTotal(int64_t total) {
    return int32_t(std::clamp<int64_t>(total, 0, INT32_MAX));
}

class GameManager : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    static thread_local GameManager* Instance;
    static thread_local Event<GameState> OnGameStateChanged;

    // Public, read directly by other components.
    GameState state = GameState::Intro;
    Animator* crossfadeTransition = nullptr; // scene

    // Starts before every other component of its scene: the skier reads the values loaded here.
    int executionOrder() const override { return -1000; }
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Stores the state and raises the event; a value outside GameState is refused (logged, false).
    bool UpdateGameState(GameState newState);
    GameState getGameState() const { return state; }

    void LoadScene(SceneId scene);
    void LoadNewGame() { StartRoutine(LoadNew()); }
    void Restart() { StartRoutine(RestartLevel()); }
    void StartNewLevel() { StartRoutine(NewLevel()); }
    int getBuildIndex() const;
    Routine RestartLevel();
    Routine NewLevel();
    Routine LoadNew();

    // --- progress, as read at the scene's start; the store's side is Progress ---
    int32_t getHighScore() const { return highScore; }
    void setHighScore(int32_t score);
    int32_t getInGameCurrency() const { return inGameCurrency; }
    void setInGameCurrency(int32_t newScore);
    // The gem total in the store; a negative one (edited by hand) is read as 0 and logged.
    static int32_t StoredGemTotal(Engine& e);

    // --- course counters ---
    void incrementWaveCounter() { ++waveCounter; }
    int32_t getWaveCounter() const { return waveCounter; }
    void incrementWaveInternalCounter() { ++waveInternalCounter; }
    int32_t getWaveInternalCounter() const { return waveInternalCounter; }
    void resetWaveInternalCounter() { waveInternalCounter = 1; }
    void incrementCurveCounterInternal() { ++curveCounterInternal; }
    int32_t getCurveCounterInternal() const { return curveCounterInternal; }
    void resetCurveCounterInternal() { curveCounterInternal = 0; }
    void incrementStraightCounterInternal() { ++straightCounterInternal; }
    int32_t getStraightCounterInternal() const { return straightCounterInternal; }
    void resetStraightCounterInternal() { straightCounterInternal = 1; }
    bool getEnemyWave() const { return enemyWave; }
    void setEnemyWave() { enemyWave = !enemyWave; }
    bool getAvalancheWave() const { return avalancheWave; }
    void setAvalancheWave() { avalancheWave = !avalancheWave; }
    int32_t getRandomTreesNumber() const { return randomTreesNumber; }
    void intcrementRandomTreesNumber() { ++randomTreesNumber; }
    int32_t GetNumberOfSpawnedGround() const { return numberOfSpawnedGround; }
    int32_t GetNumberOfObstacles() const { return numberOfObstacles; }
    // Nothing in the game calls this; the obstacle count rises on every call, as the test passes while
    // the step counter is at most 2.
    void IncrementSpawnedGround();

    // The course is only ever laid downhill, so a place at or above the lowest segment a spawn
    // trigger laid is taken: a trigger entered twice there must not lay a second segment.
    static constexpr float kCoursePlaceTolerance = 1.0f; // units along the slope
    bool IsCoursePlaceTaken(float y) const {
        return hasLaidSegment_ && y >= lowestLaidY_ - kCoursePlaceTolerance;
    }
    void MarkCoursePlace(float y) {
        if (!hasLaidSegment_ || y < lowestLaidY_) lowestLaidY_ = y;
        hasLaidSegment_ = true;
    }

  private:
    Routine FadeThenLoad(int buildIndex, bool byName);

    int32_t numberOfSpawnedGround = 0;
    int32_t numberOfObstacles = 3;
    int32_t progressCounter = 0;
    int32_t highScore = 0;
    int32_t inGameCurrency = 0;
    int32_t waveCounter = 1;
    int32_t waveInternalCounter = 0;
    int32_t curveCounterInternal = 0;
    int32_t straightCounterInternal = 0;
    bool enemyWave = true;
    bool avalancheWave = true;
    int32_t randomTreesNumber = 4;
    bool hasLaidSegment_ = false;
    float lowestLaidY_ = 0;
};

} // namespace sl
