#pragma once
// Player input as the game reads it: touches with id, phase and pixel position (the mouse acts as touch
// 0), and the keys "space", "s" and "r" plus the menu keys "up", "down", "left", "right", "enter",
// "escape", "tab", "shift" and "backspace" (down this frame, held, up this frame), the text typed
// this frame for a focused text field, and "f11", which the desktop window takes to switch full
// screen. Every driver — the window, the input script, the autopilot — feeds the same events, so the
// game cannot tell them apart.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

class Engine;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };
const char* TouchPhaseName(TouchPhase p);
bool ParseTouchPhase(std::string_view s, TouchPhase& out);

struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    glm::vec2 position{0}; // pixels, origin top-left
    bool released = false; // began and was let go within one frame; its end shows next frame
};

enum class Key { Space, S, R, Up, Down, Left, Right, Enter, Escape, Tab, Shift, Backspace, F11, Count };
bool ParseKey(std::string_view s, Key& out);

// Sees every input event as it reaches the game, in the order it applies (a run's recorder), and the
// interface actions an input script takes directly.
class InputTap {
  public:
    virtual ~InputTap() = default;
    virtual void OnKey(Key k, bool down) = 0;
    virtual void OnTouch(const Touch& t) = 0;
    virtual void OnText(std::string_view utf8) = 0;
    virtual void OnSubmit(std::string_view field, std::string_view text) = 0;
    // A line of a verb the game added to the input script (its name, then the line's two words).
    virtual void OnScriptVerb(std::string_view verb, std::string_view target, std::string_view word) = 0;
};

class Input {
  public:
    static constexpr size_t kMaxTouches = 10;
    Input();

    int touchCount() const { return int(touches_.size()); }
    const Touch& GetTouch(int i) const { return touches_[size_t(i)]; }
    bool GetKeyDown(Key k) const { return keys_[size_t(k)].down; }
    bool GetKey(Key k) const { return keys_[size_t(k)].held; }
    bool GetKeyUp(Key k) const { return keys_[size_t(k)].up; }

    // Events, queued and applied at the start of the next frame in the order they arrived. A Backspace
    // down event also erases in the typed text, repeats of a held key included.
    void KeyEvent(Key k, bool down);
    void TouchEvent(int fingerId, TouchPhase phase, glm::vec2 position);
    // Characters typed (UTF-8), as a keyboard's text input delivers them beside its key events.
    void TextEvent(std::string_view utf8);

    // This frame's typing in order: the characters typed and kBackspace for each erase.
    static constexpr char kBackspace = '\b';
    const std::string& typed() const { return typed_; }
    // Takes every key and the typing of this frame for a text field that has the focus: the game then
    // sees no key down, held or up until new presses come after the field lets go.
    void ConsumeKeys();

    // Drivers asked once per frame, before queued events apply (script, autopilot).
    std::vector<std::function<void(Input&, Engine&)>> drivers;
    // Shown each event that reaches the game, once (not again when a quick tap's end waits a frame).
    InputTap* tap = nullptr;

    // Touches that began this frame, for the UI's hit test.
    const std::vector<Touch>& touches() const { return touches_; }

    void BeginFrame(Engine& e);
    void EndFrame();

  private:
    struct KeyState {
        bool down = false, held = false, up = false;
    };
    struct Pending {
        enum class Kind : uint8_t { Key, Touch, Text } kind;
        Key key;
        bool down;
        Touch touch;
        uint32_t textBegin = 0, textLength = 0; // Text: a range of pendingText_
    };
    std::array<KeyState, size_t(Key::Count)> keys_{};
    std::vector<Touch> touches_;
    std::vector<Pending> queue_;
    std::vector<Pending> applying_;
    std::string pendingText_, applyingText_; // the typed characters of the queued text events
    std::string typed_;
    size_t carried_ = 0; // events at the queue's front that an earlier frame put off (already shown)
};

} // namespace sl
