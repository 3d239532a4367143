#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context, and its events turned into the
// engine's input (touches, the mouse as touch 0, the keys, hot-plugged game controllers), and the
// controllers' rumble.
#include "engine/input/Input.h"
#include "engine/platform/PadMapping.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
struct _SDL_GameController;

namespace sl {

class SdlWindow {
  public:
    struct Config {
        std::string title = "Snowline";
        int width = 540; // window size in screen points (HiDPI screens draw more pixels)
        int height = 960;
        // Shrinks the size, keeping its shape, to what the screen can show beside its panels, and
        // centres the window there (the default window); off, the window is exactly that size.
        bool fitToScreen = false;
        bool resizable = true;
        bool vsync = true;
    };
    // What the last Poll saw besides input.
    struct Events {
        bool quit = false;
        bool toggleOverlay = false; // F3
        bool resized = false;       // the drawable's size changed since the last poll said so
        bool focusLost = false;     // the window lost focus or went to the background
        bool focusGained = false;
        // Where the last press of this poll landed (mouse or finger), in drawable pixels.
        bool pressed = false;
        glm::vec2 pressAt{0};
    };

    SdlWindow();
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Whether this machine has a display a window can open on (an X server, Wayland, or an explicit
    // SDL video driver).
    static bool DisplayAvailable();
    // Opens the window and makes its GL context current; on failure says why.
    bool Open(const Config& config, std::string& error);
    void Close();
    bool isOpen() const { return window_ != nullptr; }

    // Drains the event queue into `in` (F11 arrives as Key::F11) and reads the drawable's size anew.
    void Poll(Input& in, Events& ev);
    void Swap();
    void ToggleFullscreen();
    void SetFullscreen(bool on);
    bool fullscreen() const;
    // What the interface shows, for the controllers: whether a button can take the focus (the
    // d-pad then navigates instead of steering) and whether one has it (south is then Enter).
    void SetMenuState(Input& in, bool navigable, bool focused);
    // Rumbles every plugged-in game controller for that long, at one fixed strength.
    static constexpr uint16_t kRumbleStrength = 0xB000; // of 0xFFFF, both motors
    void Rumble(int milliseconds);
    // While on, the keyboard's text input (and a phone's on-screen keyboard) is open and the characters
    // typed reach Input::TextEvent; the focused text field then takes the keys from the game.
    void SetTextEntry(bool on);
    bool textEntry() const { return textEntry_; }

    // The drawable's size in pixels as of the last Poll: what the game lays itself out for.
    int drawableWidth() const { return drawW_; }
    int drawableHeight() const { return drawH_; }
    bool vsync() const { return vsync_; }

  private:
    struct Pad {
        int32_t instance;
        _SDL_GameController* controller;
        PadMapping mapping;
    };
    void UpdateSize();
    void PlaceOnScreen(const Config& config);
    void CoverDisplay(bool on);
    glm::vec2 FromWindow(float x, float y) const;
    int FingerSlot(int64_t sdlFinger, bool create);
    void LetGoOfEverything(Input& in);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool vsync_ = false;
    int winW_ = 1, winH_ = 1, drawW_ = 1, drawH_ = 1;
    int reportedW_ = 0, reportedH_ = 0; // the drawable size the last Poll reported
    // Full screen done by the window itself, where no window manager answers the request: the window
    // covers its display, and goes back to where it was.
    bool covering_ = false;
    int restoreX_ = 0, restoreY_ = 0, restoreW_ = 0, restoreH_ = 0;
    bool mouseDown_ = false;
    bool textEntry_ = false;
    bool leakChecksSkipped_ = false;
    static constexpr int kFingerSlots = 10; // slot 0 is the mouse
    int64_t fingers_[kFingerSlots] = {};
    bool fingerUsed_[kFingerSlots] = {};
    std::vector<Pad> pads_;
};

} // namespace sl
