/*
 * Opens the game's SDL window with its OpenGL context and turns SDL's events into the engine's
 * input. Poll is the centre of it: keys, mouse, fingers and controllers go straight into Input,
 * while facts about the window itself come back in Events. Positions reach Input in drawable
 * pixels, which is why UpdateSize keeps both the window size and the drawable size. Full screen
 * goes through SDL where a window manager runs, and otherwise by stretching the window over the
 * display. Open must succeed before Poll or Swap is called, and Close undoes it in reverse.
 */
#include "engine/platform/sdl/SdlWindow.h"

#include "engine/core/Log.h"
#include "engine/platform/WindowPlacement.h"
#include "engine/platform/sdl/WindowManagerCheck.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace sl {

namespace {
// SDL's axes run from -32768 to 32767, so full right gives exactly 1 and full left a hair beyond
// -1.
constexpr float kAxisScale = 1.0f / 32767.0f;
// How long a new window waits for the window manager to say how wide its frame is, and how often it
// looks.
constexpr Uint32 kFrameWaitMs = 250;
// With a 250 ms wait this makes at most about 50 looks.
constexpr Uint32 kFramePollMs = 5;

// SDL's D-Bus connection and the GL driver's compiled shaders are kept for the life of the process
// and never freed; they are not the game's, so leak checks skip what the window's thread allocates
// while a window is open (headless runs, which cover the game, stay fully checked).
void SkipLeakChecks(bool skip) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer counts these calls per thread, so each disable needs one matching enable on
    // the same thread; leakChecksSkipped_ keeps them paired.
    skip ? __lsan_disable() : __lsan_enable();
#else
    (void)skip;
#endif
}

#if defined(__linux__) && !defined(__ANDROID__)
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
#endif
} // namespace

SdlWindow::SdlWindow() {
    pads_.reserve(4);
}

SdlWindow::~SdlWindow() {
    Close();
}

// Looks at the environment alone and connects to nothing. SDL_VIDEODRIVER counts because it can
// name a driver that needs no display server.
bool SdlWindow::DisplayAvailable() {
#if defined(__linux__) && !defined(__ANDROID__)
    return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY") || EnvSet("SDL_VIDEODRIVER");
#else
    return true;
#endif
}

bool SdlWindow::Open(const Config& config, std::string& error) {
    // The flag is set in the same step, so opening again after a failed try does not disable the
    // checks twice.
    if (!leakChecksSkipped_) SkipLeakChecks(leakChecksSkipped_ = true);
    // Touches and the mouse are read separately; SDL must not turn one into the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // On X11 SDL would otherwise ask the compositor to stand aside for this window. The hint has
    // to be in place before the window is created.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return false;
    }
    // A failure here is logged and passed over, since the game can be played without a controller.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        Log::Warn("game controllers are unavailable: %s", SDL_GetError());

    // SDL reads these attributes when it creates the window and the context, so they have to come
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#ifdef __EMSCRIPTEN__
    // The browser's WebGL 2 is OpenGL ES 3.0.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0); // the scene has its own depth target
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
    if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // The centred values are markers that SDL understands, not coordinates. They stay in use when
    // fitting is off or the screen's bounds are unknown.
    WindowPlacement place{int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), config.width,
                          config.height};
    SDL_Rect usable;
    // A first fit that knows nothing of the frame, on display 0 because there is no window yet to
    // ask. A 1080×1920 window on a usable 1920×1040 area becomes 585×1040, placed 667 points in
    // from the left.
    if (config.fitToScreen && SDL_GetDisplayUsableBounds(0, &usable) == 0)
        place = WindowPlacement::Fit({usable.x, usable.y, usable.w, usable.h}, config.width, config.height);
    window_ = SDL_CreateWindow(config.title.c_str(), place.x, place.y, place.width, place.height, flags);
    // SDL is shut down here directly, because Close does so only when there is a window to
    // destroy.
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_Quit();
        return false;
    }
    if (config.fitToScreen) PlaceOnScreen(config);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        // The message is taken before Close, whose own SDL calls could replace the error text.
        error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
        Close();
        return false;
    }
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    SDL_StopTextInput(); // on until a name field asks for it
    // The swap interval belongs to the current context, so this follows SDL_GL_MakeCurrent. vsync_
    // records what the driver accepted, not what was asked for.
    vsync_ = config.vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!config.vsync) SDL_GL_SetSwapInterval(0);
    UpdateSize();
    // Counts the opening size as already reported, so the first Poll announces a resize only if
    // the size has changed since.
    reportedW_ = drawW_;
    reportedH_ = drawH_;
    return true;
}

// Refits the window once its frame is known. Every early return leaves the window where Open first
// put it.
void SdlWindow::PlaceOnScreen(const Config& config) {
    // A window manager frames the window once it is shown, and says how wide the frame is a moment
    // later; the frame must fit on the screen too.
    if (!WindowManagerCheck::Running(window_)) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    // The call can succeed with all zeros before the frame exists, so some width is required too.
    // A window that has no frame therefore waits out the full time. SDL's order is top, left,
    // bottom, right, unlike FitFramed's.
    auto framed = [&] {
        return SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
               top + left + bottom + right > 0;
    };
    const Uint32 until = SDL_GetTicks() + kFrameWaitMs;
    while (!framed() && SDL_GetTicks() < until) {
        SDL_PumpEvents(); // takes in the frame's size; the events stay queued for Poll
        SDL_Delay(kFramePollMs);
    }
    // Asked once more because the loop may have ended on the deadline, not on an answer.
    if (!framed()) return;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window_), &usable) != 0) return;
    // Starts again from the configured size, not the first fit, and uses the display the window
    // really landed on. With a title bar of 30 and no other border, 1080×1920 in a usable
    // 1920×1040 area gets a height of 1010 and a width of 568, with y 30 below the area's top.
    WindowPlacement p = WindowPlacement::FitFramed({usable.x, usable.y, usable.w, usable.h}, config.width,
                                                   config.height, left, top, right, bottom);
    SDL_SetWindowSize(window_, p.width, p.height);
    SDL_SetWindowPosition(window_, p.x, p.y);
}

// Works for a half-opened window and for a second call, as each handle is cleared once released.
// Controllers and the context go before the window, and SDL_Quit comes last because the others
// still need SDL.
void SdlWindow::Close() {
    for (Pad& p : pads_)
        SDL_GameControllerClose(p.controller);
    pads_.clear();
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_Quit();
    }
    if (leakChecksSkipped_) SkipLeakChecks(leakChecksSkipped_ = false);
}

void SdlWindow::UpdateSize() {
    SDL_GetWindowSize(window_, &winW_, &winH_);
    SDL_GL_GetDrawableSize(window_, &drawW_, &drawH_);
    // At least 1, because FromWindow divides by the window size and a window can report 0.
    winW_ = std::max(winW_, 1);
    winH_ = std::max(winH_, 1);
    drawW_ = std::max(drawW_, 1);
    drawH_ = std::max(drawH_, 1);
}

// For a 400×800 window with an 800×1600 drawable, the point (100, 50) becomes (200, 100).
glm::vec2 SdlWindow::FromWindow(float x, float y) const {
    // Mouse positions come in window points; the game works in drawable pixels.
    return {x * float(drawW_) / float(winW_), y * float(drawH_) / float(winH_)};
}

// SDL's finger ids can be any 64-bit number, so each finger down is given a small slot that serves
// as its touch id. Slot 0 is left out because the mouse uses that id. The result is -1 when the
// finger is unknown and `create` is false, or when all slots are taken.
int SdlWindow::FingerSlot(int64_t id, bool create) {
    for (int i = 1; i < kFingerSlots; ++i)
        if (fingerUsed_[i] && fingers_[i] == id) return i;
    if (!create) return -1;
    for (int i = 1; i < kFingerSlots; ++i)
        if (!fingerUsed_[i]) {
            fingerUsed_[i] = true;
            fingers_[i] = id;
            return i;
        }
    return -1; // more fingers than the game tracks
}

// Cancels touches instead of ending them, so that losing the focus does not pass for a deliberate
// release. Clearing the marks also makes Poll ignore later moves and releases of those presses
// until a new press begins.
void SdlWindow::LetGoOfEverything(Input& in) {
    if (mouseDown_) in.TouchEvent(0, TouchPhase::Canceled, {0, 0});
    mouseDown_ = false;
    for (int i = 1; i < kFingerSlots; ++i)
        if (fingerUsed_[i]) {
            in.TouchEvent(i, TouchPhase::Canceled, {0, 0});
            fingerUsed_[i] = false;
        }
    for (Pad& p : pads_)
        p.mapping.ReleaseAll(in, drawW_, drawH_);
}

void SdlWindow::Poll(Input& in, Events& ev) {
    // Events holds what happened in this call alone, so the caller must act on it before polling
    // again.
    ev = Events{};
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            ev.quit = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
                UpdateSize(); // later presses in this poll map with the new size
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED:
#ifdef __EMSCRIPTEN__
            case SDL_WINDOWEVENT_HIDDEN: // the page's tab went to the background
#endif
                // The releases may go to another window once the focus is gone, which would leave
                // touches and pad buttons held.
                LetGoOfEverything(in);
                ev.focusLost = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED:
                ev.focusGained = true;
                break;
            case SDL_WINDOWEVENT_CLOSE:
                ev.quit = true;
                break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            LetGoOfEverything(in);
            ev.focusLost = true;
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            ev.focusGained = true;
            break;
        case SDL_APP_TERMINATING:
            ev.quit = true;
            break;
        case SDL_TEXTINPUT:
            // Typed text is dropped unless a field has asked for it through SetTextEntry.
            if (textEntry_) in.TextEvent(e.text.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            // A held Backspace erases on; other keys count their first press only.
            if (e.key.repeat && e.key.keysym.sym != SDLK_BACKSPACE) break;
            // These are the keys of the player's layout, not fixed places on the keyboard, so S is
            // wherever that layout puts it.
            switch (e.key.keysym.sym) {
            case SDLK_SPACE:
                in.KeyEvent(Key::Space, down);
                break;
            case SDLK_s:
                in.KeyEvent(Key::S, down);
                break;
            case SDLK_r:
                in.KeyEvent(Key::R, down);
                break;
            case SDLK_UP:
                in.KeyEvent(Key::Up, down);
                break;
            case SDLK_DOWN:
                in.KeyEvent(Key::Down, down);
                break;
            case SDLK_LEFT:
                in.KeyEvent(Key::Left, down);
                break;
            case SDLK_RIGHT:
                in.KeyEvent(Key::Right, down);
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                in.KeyEvent(Key::Enter, down);
                break;
            case SDLK_ESCAPE:
                in.KeyEvent(Key::Escape, down);
                break;
            case SDLK_TAB:
                in.KeyEvent(Key::Tab, down);
                break;
            case SDLK_LSHIFT:
            case SDLK_RSHIFT:
                in.KeyEvent(Key::Shift, down);
                break;
            case SDLK_BACKSPACE:
                in.KeyEvent(Key::Backspace, down);
                break;
            case SDLK_F11:
                in.KeyEvent(Key::F11, down);
                break;
            case SDLK_F3:
                // Reported to the caller on the press alone; this key does not reach Input.
                if (down) ev.toggleOverlay = true;
                break;
            default:
                break;
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            // Skips mouse events that SDL made from a touch, which would otherwise count one
            // finger twice. The left button plays as touch 0.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            mouseDown_ = true;
            ev.pressed = true;
            ev.pressAt = FromWindow(float(e.button.x), float(e.button.y));
            in.TouchEvent(0, TouchPhase::Began, ev.pressAt);
            break;
        case SDL_MOUSEMOTION:
            // Moving the mouse with no press under way is not a touch.
            if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
            in.TouchEvent(0, TouchPhase::Moved, FromWindow(float(e.motion.x), float(e.motion.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            // A release whose press was cancelled by a focus loss finds mouseDown_ false and is
            // ignored.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_)
                break;
            mouseDown_ = false;
            in.TouchEvent(0, TouchPhase::Ended, FromWindow(float(e.button.x), float(e.button.y)));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Only a finger going down may take a slot. Moves and releases of a finger that has
            // none are dropped.
            int slot = FingerSlot(int64_t(e.tfinger.fingerId), e.type == SDL_FINGERDOWN);
            if (slot < 0) break;
            // SDL gives finger positions as fractions of the window, so they scale straight to
            // pixels: 0.5 across a drawable 1080 wide is 540.
            glm::vec2 p(e.tfinger.x * float(drawW_), e.tfinger.y * float(drawH_));
            TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
            in.TouchEvent(slot, phase, p);
            // Freed after the Ended event has gone out under this slot, so the next finger down
            // may take it.
            if (e.type == SDL_FINGERUP) fingerUsed_[slot] = false;
            // With several presses in one poll, pressAt keeps the last.
            if (e.type == SDL_FINGERDOWN) ev.pressed = true, ev.pressAt = p;
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // For this event `which` is a device index, while removal, button and axis events
            // carry the instance id. The id is therefore looked up here and kept for matching
            // them.
            SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
            if (!c) break;
            SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            bool known = false;
            for (const Pad& p : pads_)
                known |= p.instance == id;
            // SDL can announce a controller that is already open. Opening it again only raised
            // SDL's count, so this close gives back that extra one and the pad stays usable.
            if (known) {
                SDL_GameControllerClose(c);
                break;
            }
            pads_.push_back({id, c, PadMapping(PadMapping::kFirstFingerId + int(pads_.size()))});
            Log::Info("game controller connected: %s", SDL_GameControllerName(c));
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
            for (size_t i = 0; i < pads_.size(); ++i)
                if (pads_[i].instance == e.cdevice.which) {
                    // Has to come before the erase: the mapping knows which keys and touches the
                    // pad still holds, and they would stay down without it.
                    pads_[i].mapping.ReleaseAll(in, drawW_, drawH_);
                    SDL_GameControllerClose(pads_[i].controller);
                    pads_.erase(pads_.begin() + long(i));
                    Log::Info("game controller disconnected");
                    break;
                }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            for (Pad& p : pads_) {
                // A button acts on the mapping of its own controller, so what one pad holds is
                // kept apart from another's.
                if (p.instance != e.cbutton.which) continue;
                using C = PadMapping::Control;
                switch (e.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_A:
                    p.mapping.SetControl(in, C::South, down, drawW_, drawH_);
                    break;
                case SDL_CONTROLLER_BUTTON_B:
                    p.mapping.SetControl(in, C::East, down, drawW_, drawH_);
                    break;
                case SDL_CONTROLLER_BUTTON_START:
                    p.mapping.SetControl(in, C::Start, down, drawW_, drawH_);
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_UP:
                    p.mapping.SetControl(in, C::DpadUp, down, drawW_, drawH_);
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                    p.mapping.SetControl(in, C::DpadDown, down, drawW_, drawH_);
                    break;
                case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
                    p.mapping.SetControl(in, C::LeftShoulder, down, drawW_, drawH_);
                    break;
                case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
                    p.mapping.SetControl(in, C::RightShoulder, down, drawW_, drawH_);
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                    p.mapping.SetControl(in, C::DpadLeft, down, drawW_, drawH_);
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                    p.mapping.SetControl(in, C::DpadRight, down, drawW_, drawH_);
                    break;
                default:
                    break;
                }
            }
            break;
        }
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX) break;
            for (Pad& p : pads_)
                if (p.instance == e.caxis.which)
                    p.mapping.SetStickX(in, float(e.caxis.value) * kAxisScale, drawW_, drawH_);
            break;
        default:
            break;
        }
    }
    // The size is read anew every frame, not only on the events: a full-screen switch that no window
    // manager carried out, or one SDL announced before the window changed, shows here as it really is.
    UpdateSize();
    // Compared with the last size reported, so a run of size events in one poll gives a single
    // resize, and a change that was undone within it gives none.
    if (drawW_ != reportedW_ || drawH_ != reportedH_) {
        reportedW_ = drawW_;
        reportedH_ = drawH_;
        ev.resized = true;
    }
}

void SdlWindow::SetTextEntry(bool on) {
    // Repeated calls with the same value do not restart SDL's text input.
    if (on == textEntry_) return;
    textEntry_ = on;
    on ? SDL_StartTextInput() : SDL_StopTextInput();
}

void SdlWindow::Swap() {
    SDL_GL_SwapWindow(window_);
}

void SdlWindow::ToggleFullscreen() {
    SetFullscreen(!fullscreen());
}

bool SdlWindow::fullscreen() const {
    // A window stretched by CoverDisplay carries no full-screen flag in SDL, so covering_ has to
    // be asked as well.
    return window_ && (covering_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
}

void SdlWindow::SetFullscreen(bool on) {
    // Asking for the present state does nothing, which also keeps a second request from
    // overwriting the saved window place with the full-screen one.
    if (!window_ || on == fullscreen()) return;
    // SDL takes a full-screen request as done at once and reports the display's size; with no window
    // manager to carry it out the window would stay as it was, so the window covers the display itself.
    if (covering_ || (on && !WindowManagerCheck::Running(window_))) {
        // A window that covers the display is put back the same way, even if a window manager has
        // started meanwhile.
        CoverDisplay(on);
        return;
    }
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        Log::Warn("cannot switch full screen: %s", SDL_GetError());
}

void SdlWindow::CoverDisplay(bool on) {
    if (on) {
        SDL_Rect bounds;
        // SDL gives a negative index when it cannot tell the display; the first display is used
        // then.
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds) != 0) {
            Log::Warn("cannot switch full screen: %s", SDL_GetError());
            return;
        }
        // Saved before the window moves, as the way back depends on these four values.
        SDL_GetWindowPosition(window_, &restoreX_, &restoreY_);
        SDL_GetWindowSize(window_, &restoreW_, &restoreH_);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_RaiseWindow(window_);
    } else {
        SDL_SetWindowSize(window_, restoreW_, restoreH_);
        SDL_SetWindowPosition(window_, restoreX_, restoreY_);
    }
    // Reached only when the bounds were found or the window was put back, so a failed switch
    // leaves fullscreen() answering as before.
    covering_ = on;
}

// Reaches the pads connected now. One plugged in later learns the menu's state at the next call.
void SdlWindow::SetMenuState(Input& in, bool navigable, bool focused) {
    for (Pad& p : pads_)
        p.mapping.SetMenu(in, navigable, focused, drawW_, drawH_);
}

void SdlWindow::Rumble(int milliseconds) {
    // A negative length would turn into a huge one in the cast below: -1 becomes 4294967295.
    if (milliseconds <= 0) return;
    for (Pad& p : pads_)
        // A controller without motors says so; that is no fault of the game's.
        SDL_GameControllerRumble(p.controller, kRumbleStrength, kRumbleStrength, Uint32(milliseconds));
}

} // namespace sl
