// Frame cost of the hazards at wave 30: the play scene with the skier sliding straight down (its own
// steering and contacts off, so nothing ends the run), the course grown by the spawner to wave 30,
// then the avalanche and the yeti set off on the skier's segment and three goats charging it, so every
// measured frame runs the avalanche's body, the yeti's chase or its rolling snowballs, and the goats,
// on top of the course. The same ride without the hazards set off gives the baseline.
//
// Heap allocations are counted at malloc itself (interposed for this benchmark binary), so the
// physics engine's allocations count as well as the game's.
#include "app/GameRunner.h"
#include "course/CourseBuilder.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "game/GameManager.h"
#include "hazards/AvalancheController.h"
#include "hazards/AvalancheStart.h"
#include "hazards/GoatController.h"
#include "hazards/HazardSetups.h"
#include "hazards/Yeti.h"
#include "skier/Player.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

namespace {
std::atomic<uint64_t> gMallocs{0};
} // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) noexcept {
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) noexcept {
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) noexcept {
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
}

namespace sl {
namespace {

constexpr float kPace = 0.2f; // units per frame: 12 units per second, the skier's top speed
constexpr int kWave = 30;
constexpr int kMeasureFrames = 420; // 7 s: inside the avalanche's 8.5 s and the snowballs' 10.5 s
constexpr int kGoats = 3;
constexpr float kGoatSpacing = 25; // units down the slope between the goats
constexpr float kGoatX = 14;       // units: on the right bank

struct HazardRide {
    std::unique_ptr<GameRunner> runner;
    Transform* skier = nullptr;
    AvalancheController* avalanche = nullptr;
    Yeti* yeti = nullptr;
    std::vector<GoatController*> goats;

    HazardRide() {
        Log::SetQuiet(true);
        Options o;
        o.headless = true;
        o.scene = "PlayScene";
        o.seed = 7;
        runner = std::make_unique<GameRunner>(o);
        std::string err;
        runner->Init(err);
        runner->engine().SetPrefs(Prefs::InMemory());
        runner->Step();
        Engine& e = runner->engine();
        Player* p = e.FindObjectOfType<Player>();
        p->SetEnabled(false);
        skier = &p->transform();
        avalanche = e.FindWithTag("avalanche")->GetComponent<AvalancheController>();
        yeti = e.FindWithTag("jeti")->GetComponentInChildren<Yeti>();
        GameManager::Instance->UpdateGameState(GameState::levelPlay);
        while (GameManager::Instance->getWaveCounter() < kWave)
            Frame();
    }
    void Frame() {
        glm::vec3 pos = skier->position();
        skier->SetPosition({0, pos.y - kPace, pos.z});
        runner->Step();
    }
    // Moves both set-ups so that the skier rides into their start triggers within a few frames, and
    // puts goats on the bank below it; then rides until the yeti has landed.
    void SetOffHazards() {
        Engine& e = runner->engine();
        // A set-up still busy with its own wave would put itself to rest in the middle of the measure.
        while (avalanche->acivated || avalanche->AvalancheObj->activeSelf() || yeti->YetiObj->activeSelf())
            Frame();
        float y = skier->position().y;
        GameObject& av = avalanche->gameObject();
        float trigger = av.GetComponentInChildren<AvalancheStart>()->transform().position().y -
                        av.transform().position().y;
        av.transform().SetPosition({0, y - trigger - 1.0f, av.transform().position().z});
        Transform& jeti = e.FindWithTag("jeti")->transform();
        float home = yeti->transform().parent()->position().y - jeti.position().y;
        jeti.SetPosition({0, y - home - 6.0f, jeti.position().z});
        e.Build([&] {
            for (int i = 0; i < kGoats; ++i) {
                GameObject& place = e.activeScene().CreateObject("GoatPlace");
                place.transform().SetPosition({kGoatX, y - 30 - kGoatSpacing * float(i), kSnowZ});
                goats.push_back(
                    BuildGoat(e.activeScene(), &place.transform(), true).GetComponent<GoatController>());
            }
        });
        for (int i = 0; i < 240 && (!yeti->haveJumped || yeti->run); ++i)
            Frame();
    }
    int Live() const {
        int n = int(avalanche->acivated) + int(yeti->run || yeti->snowBallHolder->activeSelf());
        for (GoatController* g : goats)
            n += int(g->distanceToTarget > 0 && !g->attackDone && g->yDistanceToTarget < 8);
        return n;
    }
};

// Segments laid so far in the run: the spawner moves the wave counters on at every spawn.
int Spawns() {
    GameManager& gm = *GameManager::Instance;
    return gm.getWaveCounter() * 3 + gm.getWaveInternalCounter();
}

void BM_HazardFrameAtWave30(benchmark::State& state) {
    const bool hazards = state.range(0) != 0;
    HazardRide ride;
    if (hazards) ride.SetOffHazards();
    int64_t frames = 0, live = 0;
    uint64_t mallocs = 0, steadyMallocs = 0;
    for (auto _ : state) {
        const uint64_t before = gMallocs.load(std::memory_order_relaxed);
        const int spawnsBefore = Spawns();
        ride.Frame();
        const uint64_t n = gMallocs.load(std::memory_order_relaxed) - before;
        mallocs += n;
        // Frames that laid a segment take it and its trees from the pool; the others are counted apart.
        if (Spawns() == spawnsBefore) steadyMallocs += n;
        ++frames;
        live += ride.Live(); // a few field reads: cheaper than pausing the clock
    }
    state.counters["wave"] = GameManager::Instance->getWaveCounter();
    state.counters["mallocs_per_frame"] = double(mallocs) / double(std::max<int64_t>(frames, 1));
    state.counters["mallocs_other_frames"] = double(steadyMallocs);
    state.counters["hazards_live"] = double(live) / double(std::max<int64_t>(frames, 1));
}
// Arg 0: the course alone; arg 1: every hazard live.
BENCHMARK(BM_HazardFrameAtWave30)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kMeasureFrames)
    ->Repetitions(5);

} // namespace
} // namespace sl
