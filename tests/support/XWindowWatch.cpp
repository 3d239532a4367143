/*
 * Records window geometry through a separate X connection: the constructor subscribes to the root
 * window's child events, they queue while the program runs, and ShownWindowHistory drains and
 * groups them by window. The watch must therefore exist before the window opens. Builds without
 * X11 get stubs that never connect and return an empty history.
 */
#include "support/XWindowWatch.h"

#if SNOWLINE_TEST_HAS_X11
#include <X11/Xlib.h>

#include <map>

namespace sl::test {

XWindowWatch::XWindowWatch(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return;
    // Structure changes of the root's children: their creation, every move and resize, mapping.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    // XSelectInput is only buffered; the sync makes the server act on it before the constructor
    // returns.
    XSync(d, False);
    display_ = d;
}

XWindowWatch::~XWindowWatch() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

std::vector<XWindowWatch::Geometry> XWindowWatch::ShownWindowHistory() {
    std::vector<Geometry> none;
    if (!display_) return none;
    auto* d = static_cast<Display*>(display_);
    XSync(d, False);
    std::map<Window, std::vector<Geometry>> history;
    Window shown = 0;
    auto note = [&](Window w, Geometry g) {
        std::vector<Geometry>& h = history[w];
        // A ConfigureNotify that repeats the last geometry, as restacking can send, adds no entry.
        if (h.empty() || !(h.back() == g)) h.push_back(g);
    };
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == CreateNotify)
            note(e.xcreatewindow.window,
                 {e.xcreatewindow.x, e.xcreatewindow.y, e.xcreatewindow.width, e.xcreatewindow.height});
        else if (e.type == ConfigureNotify)
            note(e.xconfigure.window,
                 {e.xconfigure.x, e.xconfigure.y, e.xconfigure.width, e.xconfigure.height});
        else if (e.type == MapNotify)
            shown = e.xmap.window;
    }
    // With no MapNotify, shown stays 0, which is no window's id, so the result is empty.
    auto it = history.find(shown);
    return it == history.end() ? none : it->second;
}

} // namespace sl::test

#else

namespace sl::test {
XWindowWatch::XWindowWatch(const std::string&) {}
XWindowWatch::~XWindowWatch() = default;
std::vector<XWindowWatch::Geometry> XWindowWatch::ShownWindowHistory() {
    return {};
}
} // namespace sl::test

#endif
