#include "engine/platform/sdl/WindowManagerCheck.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if SNOWLINE_HAS_X11 && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace sl {

bool WindowManagerCheck::Running(SDL_Window* window) {
#if SNOWLINE_HAS_X11 && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    // A running window manager names its check window on the root window (the desktop's common
    // convention for it); without one the property is absent.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                    &format, &count, &after, &value);
    bool running = status == Success && type == XA_WINDOW && count == 1;
    if (value) XFree(value);
    return running;
#else
    (void)window;
    return true;
#endif
}

} // namespace sl
