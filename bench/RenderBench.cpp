// Frames per second of the windowed game: 10 s of an autopilot run drawn on Mesa's software
// rasteriser with 2 threads (unless the environment already chose), at the phone sizes. Each frame is
// a fixed 1/60 s of game time, so every run draws the same course. Needs a display: run it under
// xvfb-run -s "-screen 0 1080x1920x24".
#if SNOWLINE_HAS_WINDOW
#include "app/WindowApp.h"
#include "engine/core/Log.h"
#include "engine/render/gl/GLRenderer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sl {
namespace {

constexpr double kRunSeconds = 10.0;   // game time measured per size
constexpr double kWarmUpSeconds = 1.0; // first frames upload meshes and fill the pool

void BM_WindowedAutopilot(benchmark::State& state) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    Log::SetQuiet(true);
    std::string dir =
        (std::filesystem::temp_directory_path() / ("snowline-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    Options o;
    o.scene = "PlayScene";
    o.autopilot = true;
    o.mute = true;
    o.dataDir = dir;
    o.width = int(state.range(0));
    o.height = int(state.range(1));
    // To compare scales: SNOWLINE_RENDER_SCALE=0.5 (default: chosen from the renderer).
    if (const char* scale = std::getenv("SNOWLINE_RENDER_SCALE")) o.renderScale = float(std::atof(scale));
    {
        WindowApp app(o);
        if (app.Open() != 0) {
            state.SkipWithError("the window or renderer did not open");
            return;
        }
        app.paced = false;
        app.runner().engine().time.fixed = true;
        auto frames = [](double s) { return int64_t(s * 60.0 + 0.5); };
        for (int64_t i = 0; i < frames(kWarmUpSeconds); ++i)
            app.Frame();
        app.TakeTimings();
        WindowApp::Timings t;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            int64_t n = frames(kRunSeconds);
            double triangles = 0, draws = 0;
            for (int64_t i = 0; i < n; ++i) {
                app.Frame();
                triangles += app.renderer().stats().triangles;
                draws += app.renderer().stats().drawCalls;
            }
            state.counters["triangles"] = triangles / double(n);
            state.counters["draws"] = draws / double(n);
            double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            t = app.TakeTimings();
            state.SetIterationTime(wall);
            state.counters["fps"] = double(n) / wall;
        }
        state.counters["logic_ms"] = t.logic;
        state.counters["render_ms"] = t.render;
        state.counters["scale"] = app.renderer().renderScale();
        state.SetLabel(app.renderer().rendererName());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WindowedAutopilot)
    ->Args({1080, 1920})
    ->Args({540, 960})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace sl
#endif
