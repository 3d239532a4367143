#include "app/WindowApp.h"

#include "app/PageBridge.h"

#if SNOWLINE_HAS_WINDOW

#include "camera/PostVolume.h"
#include "course/CourseBuilder.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/fx/Haptics.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/QuitSignals.h"
#include "engine/platform/sdl/SdlWindow.h"
#include "engine/render/Camera.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/RenderScale.h"
#include "engine/render/Screenshot.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/store/Prefs.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusNavigator.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIRect.h"
#include "game/Settings.h"
#include "ui/CrossfadeOverlay.h"
#include "ui/PauseMenu.h"
#include "ui/SettingsPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>
#endif

namespace sl {

namespace {
constexpr double kOverlayRefreshSeconds = 0.5;              // the overlay's figures change this often
constexpr auto kSpinWait = std::chrono::microseconds(1000); // the end of a frame's wait, yielding
// Portraits are rendered from the second frame on: the first picture is under the scene's fade-in.
constexpr int kFirstPictureSpriteDelay = 1; // frames
// Set before main runs, so start-up times count from about the launch.
const std::chrono::steady_clock::time_point kProcessStart = std::chrono::steady_clock::now();

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}
} // namespace

WindowApp::WindowApp(Options options) : options_(std::move(options)) {
    pixels_.reserve(0);
}

WindowApp::~WindowApp() {
    // The game (and its store) goes first, while the GL context still exists for the renderer.
    runner_.reset();
    renderer_.reset();
    window_.reset();
}

int WindowApp::Open() {
    if (!SdlWindow::DisplayAvailable()) {
        std::fprintf(stderr,
                     "snowline: no display: DISPLAY and WAYLAND_DISPLAY are not set, so no window can "
                     "open; run with --headless or under Xvfb (xvfb-run snowline ...)\n");
        return exitCode_ = 1;
    }
    window_ = std::make_unique<SdlWindow>();
    SdlWindow::Config config;
    config.title = "Snowline";
    config.width = options_.width.value_or(kDefaultWidth);
    config.height = options_.height.value_or(kDefaultHeight);
    // A size given on the command line is kept exactly; the default one fits the screen. The browser's
    // page scales the canvas to the page itself.
#ifndef __EMSCRIPTEN__
    config.fitToScreen = !options_.width && !options_.height;
#endif
    std::string error;
    if (!window_->Open(config, error)) {
        std::fprintf(stderr, "snowline: no display: %s; run with --headless or under Xvfb\n", error.c_str());
        return exitCode_ = 1;
    }

    startup_[kWindowOpen] = Clock::now();
    renderer_ = std::make_unique<GLRenderer>();
    std::string font = FindFontFile(FontSearchPaths(DataFolder::Path()));
    if (font.empty()) Log::Warn("no font found (install fonts-dejavu-core); the interface draws no text");
    if (!renderer_->Init(font, error)) {
        std::fprintf(stderr, "snowline: the renderer cannot start: %s\n", error.c_str());
        return exitCode_ = 1;
    }
    renderer_->Resize(window_->drawableWidth(), window_->drawableHeight());
    ApplyRenderScale();
    renderer_->settings.groundZ = kSnowZ; // shadows lie on the course's snow
    renderer_->spriteDelayFrames = kFirstPictureSpriteDelay;
    startup_[kRendererReady] = Clock::now();

    // The game's screen is the drawable, in pixels, from the first frame on.
    Options run = options_;
    run.headless = false;
    run.width = window_->drawableWidth();
    run.height = window_->drawableHeight();
    runner_ = std::make_unique<GameRunner>(run);
    if (!runner_->Init(error)) {
        std::fprintf(stderr, "snowline: %s\n", error.c_str());
        return exitCode_ = runner_->InitFailureCode();
    }
    startup_[kGameReady] = Clock::now();
    Engine& e = runner_->engine();
    // Every frame of a screenshot run is one step, unpaced, so the picture "at" a time is the same on
    // every machine; a played window steps by the real clock.
    fixedStep_ = !options_.screenshotPath.empty();
    e.time.fixed = true;
    if (fixedStep_) paced = false;
    if (options_.frames || (options_.seconds && fixedStep_)) frameBudget_ = runner_->FrameBudget();
    if (options_.seconds && !fixedStep_) secondsBudget_ = *options_.seconds;

    // The window is the platform's full screen and rumble; a screenshot run starts at the window's size
    // (its input script may still press F11). In the browser, full screen is the page's.
    e.setFullscreen = [this](bool on) { window_->SetFullscreen(on); };
    if (PageBridge::kInPage) PageBridge::Install(e);
    // F11 switches full screen, from the keyboard or an input script, and the setting remembers it.
    e.endOfFrame.push_back([this] {
        Engine& eng = runner_->engine();
        if (!eng.input().GetKeyDown(Key::F11)) return;
        window_->ToggleFullscreen();
        settings::RememberFullscreen(eng, window_->fullscreen());
        if (SettingsPanel* panel = eng.FindObjectOfType<SettingsPanel>()) panel->Refresh();
    });
    e.haptics().device = [this](int ms) { window_->Rumble(ms); };
    if (!PageBridge::kInPage && !fixedStep_ && settings::Fullscreen(e)) window_->SetFullscreen(true);

    renderer_->postProfile = []() -> const PostProfile* {
        Camera* cam = Camera::main();
        if (!cam) return nullptr;
        PostVolume* v = cam->gameObject().GetComponent<PostVolume>();
        return v && v->profile ? v->profile.get() : nullptr;
    };
    renderer_->fade = [this]() {
        GLRenderer::Fade f;
        Engine& eng = runner_->engine();
        const void* scene = eng.hasActiveScene() ? &eng.activeScene() : nullptr;
        if (fadeScene_ != scene || (fade_ && fadeLife_.expired())) {
            fade_ = eng.FindObjectOfType<CrossfadeOverlay>();
            fadeLife_ = fade_ ? fade_->lifeToken() : std::weak_ptr<const bool>();
            fadeScene_ = scene;
        }
        if (!fade_ || fadeLife_.expired()) return f;
        f.object = &fade_->gameObject();
        f.coverage = fade_->coverage();
        if (Image* img = fade_->gameObject().GetComponent<Image>()) f.color = img->color;
        return f;
    };
    e.render.push_back([this] {
        if (renderSkipped_) return;
        auto t0 = Clock::now();
        renderer_->Render(runner_->engine());
        renderHookSeconds_ = Seconds(Clock::now() - t0);
    });
    Log::Info("window %dx%d pixels, renderer %s, render scale %.2f, vsync %s", window_->drawableWidth(),
              window_->drawableHeight(), renderer_->rendererName().c_str(), double(renderer_->renderScale()),
              window_->vsync() ? "on" : "off");
    return 0;
}

void WindowApp::ApplyRenderScale() {
    float scale = options_.renderScale.value_or(
        DefaultRenderScale(renderer_->rendererName(), window_->drawableWidth(), window_->drawableHeight()));
    renderer_->SetRenderScale(scale);
}

bool WindowApp::Frame(double realSeconds) {
    auto start = Clock::now(); // frames are paced and timed from here, before the events
    Engine& e = runner_->engine();
    FocusNavigator::MenuState menuState = e.focus().State(e);
    window_->SetMenuState(e.input(), menuState.navigable, menuState.focused);
    SdlWindow::Events ev;
    window_->Poll(e.input(), ev);
    if (ev.quit || QuitSignals::Received()) return false; // a quit signal closes as the window does
    if (ev.toggleOverlay) {
        overlay_ = !overlay_;
        if (!overlay_) renderer_->overlayText.clear();
    }
    // The layout, the picture and the touch positions all follow the drawable as the window reports it.
    if (ev.resized) {
        renderer_->Resize(window_->drawableWidth(), window_->drawableHeight());
        ApplyRenderScale();
        e.screenWidth = window_->drawableWidth();
        e.screenHeight = window_->drawableHeight();
        runner_->recorder().Resized(e.screenWidth, e.screenHeight);
    }
    // Losing focus saves at once and pauses a run (the window keeps drawing the pause card); coming
    // back leaves the player to resume. A fixed-step run (a screenshot) never waits for a window
    // manager.
    if (ev.focusLost && !fixedStep_) {
        runner_->recorder().FocusLost();
        runner_->SaveRunInProgress();
        if (e.hasPrefs()) e.prefs().Save();
        if (PauseMenu* pause = e.FindObjectOfType<PauseMenu>()) pause->Pause();
    }

    // The game simulates in steps of 1/60 s whatever the display does: the real time since the last
    // frame (the browser's animation-frame timestamps, else the clock) decides how many run now.
    int steps = 1;
    if (!firstFrame_ && realSeconds >= 0)
        steps = stepClock_.Advance(realSeconds);
    else if (!firstFrame_ && paced && !fixedStep_)
        steps = stepClock_.Advance(Seconds(start - lastFrame_));
    if (!firstFrame_) {
        sumFrame_ += Seconds(start - lastFrame_);
        ++sumIntervals_;
        total_.frame += Seconds(start - lastFrame_);
    }
    lastFrame_ = start;
    firstFrame_ = false;

    // A picture is due by the clock that runs on through a pause, so a paused game is pictured too.
    double frameTime = e.time.unscaledTime;
    renderHookSeconds_ = 0;
    if (steps == 0) return true; // nothing due: the picture on screen stays
    for (int i = 0; i < steps; ++i) {
        renderSkipped_ = i + 1 < steps; // one picture a frame, of its last step
        runner_->Step();
    }
    renderSkipped_ = false;
    // The keyboard's text input is open while a text field has the focus (on a phone: its keyboard).
    window_->SetTextEntry(e.focus().EditingField(e) != nullptr);
    PageBridge::FollowEditing(e.focus().EditingField(e));
    auto stepped = Clock::now();
    bool shot = false;
    if (!options_.screenshotPath.empty() && !shotTaken_ && frameTime + 1e-9 >= *options_.screenshotAt) {
        shotTime_ = frameTime;
        TakeScreenshot();
        shot = true;
    }
    window_->Swap();
    auto swapped = Clock::now();
    if (startup_[kFirstPicture] == Clock::time_point{}) {
        startup_[kFirstPicture] = swapped;
        if (const char* env = std::getenv("SNOWLINE_STARTUP_TIMES"); env && *env == '1') ReportStartup();
    }

    double logic = Seconds(stepped - start) - renderHookSeconds_;
    double render = renderHookSeconds_ + Seconds(swapped - stepped);
    sumLogic_ += logic;
    sumRender_ += render;
    ++sumFrames_;
    total_.logic += logic;
    total_.render += render;
    ++total_.frames;
    if (overlay_) UpdateOverlay();

    if (shot) return false;
    // --frames counts frames; --seconds counts the measured time, paused or not.
    if (frameBudget_ >= 0 && e.time.frameCount >= frameBudget_) return false;
    if (secondsBudget_ >= 0 && e.time.unscaledTime >= secondsBudget_) return false;
    if (paced) Pace();
    return true;
}

void WindowApp::Pace() {
    // The next frame starts when its step is due, counted from this frame's start; a frame that took
    // longer starts the next at once (and that one runs the steps it owes).
    auto wait = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(stepClock_.UntilNextStep()));
    auto next = lastFrame_ + wait;
    // Sleep most of the wait and yield through the rest: a sleep alone wakes late often enough
    // to lose frames.
    if (Clock::now() + kSpinWait < next) std::this_thread::sleep_until(next - kSpinWait);
    while (Clock::now() < next)
        std::this_thread::yield();
}

void WindowApp::TakeScreenshot() {
    shotTaken_ = true;
    renderer_->ReadPixels(pixels_);
    std::string error;
    if (!WritePng(options_.screenshotPath, window_->drawableWidth(), window_->drawableHeight(), pixels_,
                  error)) {
        std::fprintf(stderr, "snowline: %s\n", error.c_str());
        exitCode_ = 1;
        return;
    }
    const GLRenderer::Stats& st = renderer_->stats();
    Log::Info(
        "screenshot %s at %.3f s: %d meshes drawn, %d culled, %d triangles, %d particles, %d draw calls",
        options_.screenshotPath.c_str(), shotTime_, st.meshesDrawn, st.meshesCulled, st.triangles,
        st.particles, st.drawCalls);
}

void WindowApp::ReportStartup() const {
    auto ms = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    std::fprintf(stderr,
                 "start-up: first picture %.1f ms after launch: window %.1f, renderer %.1f, game %.1f, "
                 "first frame %.1f\n",
                 ms(kProcessStart, startup_[kFirstPicture]), ms(kProcessStart, startup_[kWindowOpen]),
                 ms(startup_[kWindowOpen], startup_[kRendererReady]),
                 ms(startup_[kRendererReady], startup_[kGameReady]),
                 ms(startup_[kGameReady], startup_[kFirstPicture]));
}

WindowApp::Timings WindowApp::TakeTimings() {
    Timings t;
    t.frames = sumFrames_;
    if (sumFrames_ > 0) {
        double n = double(sumFrames_);
        t.frame = sumIntervals_ > 0 ? sumFrame_ / double(sumIntervals_) * 1000.0 : 0;
        t.logic = sumLogic_ / n * 1000.0;
        t.render = sumRender_ / n * 1000.0;
        t.fps = t.frame > 0 ? 1000.0 / t.frame : 0;
    }
    sumFrame_ = sumLogic_ = sumRender_ = 0;
    sumFrames_ = sumIntervals_ = 0;
    return t;
}

void WindowApp::UpdateOverlay() {
    auto now = Clock::now();
    if (Seconds(now - overlayUpdated_) >= kOverlayRefreshSeconds) {
        shown_ = TakeTimings();
        overlayUpdated_ = now;
    }
    char buf[256];
    std::snprintf(buf, sizeof(buf), "%.0f fps  %.2f ms\nlogic %.2f  render %.2f ms\nscale %.2f  %dx%d",
                  shown_.fps, shown_.frame, shown_.logic, shown_.render, double(renderer_->renderScale()),
                  renderer_->renderWidth(), renderer_->renderHeight());
    renderer_->overlayText = buf; // reuses its capacity: no allocation once shown
}

int WindowApp::Run() {
    if (int code = Open(); code != 0) return code;
#ifdef __EMSCRIPTEN__
    // The browser calls the loop once per animation frame and must get control back after each; the
    // frames' own timestamps pace the steps, so a display at 75, 90 or 144 Hz runs 60 steps a second.
    paced = false;
    emscripten_request_animation_frame_loop(
        [](double nowMs, void* self) -> EM_BOOL {
            auto* app = static_cast<WindowApp*>(self);
            double since = app->lastAnimationMs_ < 0 ? -1 : (nowMs - app->lastAnimationMs_) / 1000.0;
            app->lastAnimationMs_ = nowMs;
            if (app->Frame(since < 0 ? 0 : since)) return EM_TRUE;
            app->runner().SaveRunInProgress();
            if (app->runner().engine().hasPrefs()) app->runner().engine().prefs().Save();
            return EM_FALSE;
        },
        this);
    // The page's frame loop outlives this call; the runtime stays alive for it.
    emscripten_exit_with_live_runtime();
#endif
    while (Frame()) {
    }
    runner_->SaveRunInProgress();
    if (runner_->engine().hasPrefs()) runner_->engine().prefs().Save();
    if (total_.frames > 1) {
        double n = double(total_.frames);
        Log::Info("%lld frames, %.1f per second; per frame: logic %.2f ms, render %.2f ms",
                  (long long)total_.frames, (n - 1) / total_.frame, total_.logic / n * 1000,
                  total_.render / n * 1000);
    }
    return exitCode_;
}

} // namespace sl
#endif
