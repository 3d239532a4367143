#pragma once
// Whether something on the desktop answers a window's requests for full screen. On X a bare server
// (no window manager: a kiosk, a test display) ignores them, and the window must size itself.
struct SDL_Window;

namespace sl {

class WindowManagerCheck {
  public:
    // True unless the window is on an X server that has no window manager running; on Wayland, the
    // browser and other systems the compositor always handles full screen.
    static bool Running(SDL_Window* window);
};

} // namespace sl
