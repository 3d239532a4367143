// Frame cost of the engine loop: the play scene with the skier waiting at the start, and a scene with
// 1,000 objects carrying a trivial component.
#include "app/GameRunner.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"

#include <benchmark/benchmark.h>

namespace sl {
namespace {

struct Spin : Component {
    float angle = 0;
    void Update() override { angle += 0.5f; }
};

void BM_IdlePlaySceneFrame(benchmark::State& state) {
    Log::SetQuiet(true);
    Options o;
    o.headless = true;
    o.scene = "PlayScene";
    o.dataDir = "";
    GameRunner runner(o);
    std::string err;
    runner.Init(err);
    runner.engine().SetPrefs(Prefs::InMemory());
    runner.StepFrames(10);
    for (auto _ : state)
        runner.Step();
}
BENCHMARK(BM_IdlePlaySceneFrame);

void BM_ThousandObjectsFrame(benchmark::State& state) {
    Log::SetQuiet(true);
    Engine e;
    e.RegisterScene("Many", 0, [](Scene& s) {
        for (int i = 0; i < 1000; ++i)
            s.CreateObject("o").AddComponent<Spin>();
    });
    e.LoadSceneNow("Many");
    for (int i = 0; i < 10; ++i)
        e.Step();
    for (auto _ : state)
        e.Step();
}
BENCHMARK(BM_ThousandObjectsFrame);

} // namespace
} // namespace sl

BENCHMARK_MAIN();
