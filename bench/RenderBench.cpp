// Frames per second of the windowed game: 10 s of an autopilot run drawn on Mesa's software
// rasteriser with 2 threads (unless the environment already chose), at the phone sizes. Each frame is
// a fixed 1/60 s of game time, so every run draws the same course; a landscape window draws the
// portrait play area in its middle. Needs a display: run it under
// xvfb-run -s "-screen 0 1280x1920x24".
#if SNOWLINE_HAS_WINDOW
#include "app/WindowApp.h"
#include "camera/CameraFollow.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/sdl/SdlWindow.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/SpriteSet.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/store/Prefs.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "skier/SkierModels.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sl {
namespace {

constexpr double kRunSeconds = 10.0;      // game time measured per size
constexpr double kWarmUpSeconds = 1.0;    // first frames upload meshes and fill the pool
constexpr double kBlurAfterSeconds = 2.5; // the start screen clears the blur 2 s in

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
        // To compare edge smoothing: SNOWLINE_ANTIALIAS=none|edges|msaa (default: chosen from the driver).
        if (const char* aa = std::getenv("SNOWLINE_ANTIALIAS")) {
            std::string mode = aa;
            app.renderer().SetAntialiasing(mode == "msaa"    ? GLRenderer::Antialiasing::Multisample
                                           : mode == "edges" ? GLRenderer::Antialiasing::EdgeFilter
                                                             : GLRenderer::Antialiasing::None);
        }
        app.runner().engine().time.fixed = true;
        auto frames = [](double s) { return int64_t(s * 60.0 + 0.5); };
        for (int64_t i = 0; i < frames(kWarmUpSeconds); ++i)
            app.Frame();
        // To measure the game-over blur over the run: SNOWLINE_BENCH_BLUR=1 blurs in before the count,
        // once the start screen's own reset of the blur has passed.
        if (const char* blur = std::getenv("SNOWLINE_BENCH_BLUR"); blur && *blur == '1')
            if (CameraFollow* camera = app.runner().engine().FindObjectOfType<CameraFollow>()) {
                for (int64_t i = 0; i < frames(kBlurAfterSeconds); ++i)
                    app.Frame();
                camera->setUIBlur();
                for (int64_t i = 0; i < frames(camera->blurLerpDuration); ++i)
                    app.Frame();
            }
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
        state.counters["samples"] = app.renderer().sceneSamples();
        state.SetLabel(app.renderer().rendererName());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WindowedAutopilot)
    ->Args({1080, 1920})
    ->Args({540, 960})
    ->Args({1280, 720})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The interface alone, with no scene: a menu's worth of nested cards, labels, icons and portraits,
// laid out and drawn every frame, in a landscape window so the play area is in use.
void BM_InterfaceFrame(benchmark::State& state) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    Log::SetQuiet(true);
    SdlWindow window;
    SdlWindow::Config c;
    c.width = 1280;
    c.height = 720;
    c.vsync = false;
    std::string error;
    if (!window.Open(c, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GLRenderer renderer;
    if (!renderer.Init(FindFontFile(FontSearchPaths("")), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    renderer.Resize(window.drawableWidth(), window.drawableHeight());
    SpriteSet::RegisterModel({"bench_portrait", SkierModel(1), 0, 15, glm::vec4(0)});
    Engine e;
    e.SetPrefs(Prefs::InMemory());
    e.RegisterScene("Menu", 0, [](Scene& s) {
        constexpr int kCards = 24;
        for (int i = 0; i < kCards; ++i) {
            float y = float(i % 8) / 8.0f, x = float(i / 8) / 3.0f;
            GameObject& card = s.CreateObject("card");
            UIRect& r = card.AddComponent<UIRect>();
            r.anchorMin = {x, y};
            r.anchorMax = {x + 0.32f, y + 0.12f};
            r.sortingOrder = i % 3;
            card.AddComponent<Image>().color = {0.2f, 0.4f, 0.8f, 0.9f};
            card.transform().SetLocalScale({1.05f, 1.05f, 1});
            GameObject& icon = s.CreateObject("icon", &card.transform());
            UIRect& ir = icon.AddComponent<UIRect>();
            ir.anchorMax = {0.3f, 1};
            icon.AddComponent<Image>().SetSprite(i % 2 ? "bench_portrait" : "icon_gear");
            GameObject& label = s.CreateObject("label", &card.transform());
            UIRect& lr = label.AddComponent<UIRect>();
            lr.anchorMin = {0.3f, 0};
            label.AddComponent<Text>().SetText("Card " + std::to_string(i));
        }
    });
    e.screenWidth = window.drawableWidth();
    e.screenHeight = window.drawableHeight();
    e.LoadSceneNow("Menu");
    e.ui().focused = e.ui().rects().back();
    renderer.Render(e); // renders the portrait and bakes the glyphs
    for (auto _ : state) {
        renderer.Render(e);
        glFinish();
    }
    state.counters["draws"] = renderer.stats().drawCalls;
}
BENCHMARK(BM_InterfaceFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace sl
#endif
