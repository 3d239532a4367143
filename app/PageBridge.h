#pragma once
// The browser page's way into the running game, between frames: the page calls these (exported as C
// functions in the browser build) when its tab hides or closes, when its own text field changes, and
// when it enters or leaves full screen. Each acts on the current engine and does nothing without one.
namespace sl {

class Engine;
class InputField;

class PageBridge {
  public:
    // Whether the game runs in a page (the browser build).
#ifdef __EMSCRIPTEN__
    static constexpr bool kInPage = true;
#else
    static constexpr bool kInPage = false;
#endif
    // In the browser: full screen is the page's (asked for through the browser on the player's tap),
    // and the game starts windowed whatever was stored, since a page cannot start in full screen.
    static void Install(Engine& e);
    // Once a frame: the page shows its own text field over the game's while one is being edited, so a
    // phone opens its on-screen keyboard; its text comes back through Type.
    static void FollowEditing(const InputField* editing);
    // The run's gems so far and every value not yet written go into the store at once (the page
    // copies the store to the browser's storage right after).
    static void SaveNow();
    // Text typed in the page's field, as the keyboard's text input gives it (Input::kBackspace erases).
    static void Type(const char* utf8);
    // A key pressed and let go in the page's field: Enter submits, Escape puts the old text back.
    enum class FieldKey { Enter = 1, Escape = 2 };
    static void PressKey(FieldKey key);
    // The page's real full-screen state: the setting and its label follow it.
    static void FullscreenChanged(bool on);
};

} // namespace sl
