#pragma once
// Where a window goes on a screen: a rectangle in screen points. The default window is the game's
// portrait shape, as large as it asks for but never more than the screen can show.

namespace sl {

struct WindowPlacement {
    int x = 0, y = 0, width = 0, height = 0;

    // The window of `width`×`height`'s shape that fits inside `usable` (the screen less its panels and,
    // when known, less the window's own frame), scaled down only, centred in it.
    static WindowPlacement Fit(const WindowPlacement& usable, int width, int height);
    // The same, for a window whose frame adds `left`, `top`, `right` and `bottom` points around it.
    static WindowPlacement FitFramed(const WindowPlacement& usable, int width, int height, int left, int top,
                                     int right, int bottom);

    bool operator==(const WindowPlacement&) const = default;
};

} // namespace sl
