// Frame cost of the course at wave 30: the play scene with the skier sliding straight down (its own
// steering off), so every frame runs the spawn triggers, the pool, the gems, the camera and its
// recycling, and the physics of a course as long as the late waves make it.
#include "app/GameRunner.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "game/GameManager.h"
#include "skier/Player.h"

#include <benchmark/benchmark.h>

namespace sl {
namespace {

constexpr float kPace = 0.2f; // units per frame: 12 units per second, the skier's top speed

struct Ride {
    std::unique_ptr<GameRunner> runner;
    Transform* skier = nullptr;
    explicit Ride(int wave) {
        Log::SetQuiet(true);
        Options o;
        o.headless = true;
        o.scene = "PlayScene";
        runner = std::make_unique<GameRunner>(o);
        std::string err;
        runner->Init(err);
        runner->engine().SetPrefs(Prefs::InMemory());
        runner->Step();
        Player* p = runner->engine().FindObjectOfType<Player>();
        p->SetEnabled(false);
        skier = &p->transform();
        GameManager::Instance->UpdateGameState(GameState::levelPlay);
        while (GameManager::Instance->getWaveCounter() < wave)
            Frame();
    }
    void Frame() {
        glm::vec3 pos = skier->position();
        skier->SetPosition({0, pos.y - kPace, pos.z});
        runner->Step();
    }
};

void BM_CourseFrameAtWave30(benchmark::State& state) {
    Ride ride(30);
    for (auto _ : state)
        ride.Frame();
    state.counters["wave"] = GameManager::Instance->getWaveCounter();
}
// A fixed number of frames (about four waves), so the measure stays near wave 30.
BENCHMARK(BM_CourseFrameAtWave30)->Unit(benchmark::kMicrosecond)->Iterations(3000)->Repetitions(5);

void BM_CourseFrameAtWave1(benchmark::State& state) {
    Ride ride(1);
    for (auto _ : state)
        ride.Frame();
}
BENCHMARK(BM_CourseFrameAtWave1)->Unit(benchmark::kMicrosecond)->Iterations(3000)->Repetitions(5);

} // namespace
} // namespace sl
