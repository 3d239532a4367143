/*
 * Turns queued key, touch and text events into the state the game reads during one frame. Events
 * only collect in a queue until BeginFrame, which runs the drivers, shows new events to the tap
 * and then applies the queue in order. EndFrame clears the one-frame key edges and retires
 * finished touches, so reads belong between the two calls. An end that arrives in the same frame
 * as its began goes back into the queue for the next frame.
 */
#include "engine/input/Input.h"

#include <algorithm>

namespace sl {

const char* TouchPhaseName(TouchPhase p) {
    switch (p) {
    case TouchPhase::Began:
        return "began";
    case TouchPhase::Moved:
        return "moved";
    case TouchPhase::Stationary:
        return "stationary";
    case TouchPhase::Ended:
        return "ended";
    case TouchPhase::Canceled:
        return "canceled";
    }
    return "?";
}

bool ParseTouchPhase(std::string_view s, TouchPhase& out) {
    static constexpr std::pair<const char*, TouchPhase> kNames[] = {{"began", TouchPhase::Began},
                                                                    {"moved", TouchPhase::Moved},
                                                                    {"stationary", TouchPhase::Stationary},
                                                                    {"ended", TouchPhase::Ended},
                                                                    {"canceled", TouchPhase::Canceled}};
    for (auto& [n, p] : kNames)
        if (s == n) {
            out = p;
            return true;
        }
    return false;
}

bool ParseKey(std::string_view s, Key& out) {
    static constexpr std::pair<const char*, Key> kNames[] = {
        {"space", Key::Space},   {"s", Key::S},       {"r", Key::R},         {"up", Key::Up},
        {"down", Key::Down},     {"left", Key::Left}, {"right", Key::Right}, {"enter", Key::Enter},
        {"escape", Key::Escape}, {"tab", Key::Tab},   {"shift", Key::Shift}, {"backspace", Key::Backspace},
        {"f11", Key::F11}};
    for (auto& [n, k] : kNames)
        if (s == n) {
            out = k;
            return true;
        }
    return false;
}

Input::Input() {
    touches_.reserve(kMaxTouches);
    queue_.reserve(64);
    applying_.reserve(64);
    pendingText_.reserve(64);
    applyingText_.reserve(64);
    typed_.reserve(64);
}

void Input::KeyEvent(Key k, bool down) {
    queue_.push_back({Pending::Kind::Key, k, down, {}});
}

void Input::TouchEvent(int fingerId, TouchPhase phase, glm::vec2 position) {
    queue_.push_back({Pending::Kind::Touch, Key::Space, false, Touch{fingerId, phase, position}});
}

void Input::TextEvent(std::string_view utf8) {
    if (utf8.empty()) return;
    Pending p{Pending::Kind::Text, Key::Space, false, {}};
    // The text is kept as an offset and length, not a pointer, because pendingText_ may reallocate
    // as later events append to it.
    p.textBegin = uint32_t(pendingText_.size());
    p.textLength = uint32_t(utf8.size());
    pendingText_.append(utf8);
    queue_.push_back(p);
}

void Input::ConsumeKeys() {
    // Clearing held as well means that a later release of the same key finds nothing held and
    // raises no up edge.
    for (KeyState& k : keys_)
        k = KeyState{};
    typed_.clear();
}

void Input::BeginFrame(Engine& e) {
    for (auto& d : drivers)
        d(*this, e);
    // The first carried_ events were put off by the previous frame and already shown to the tap,
    // so the walk starts behind them.
    if (tap)
        for (size_t i = carried_; i < queue_.size(); ++i) {
            const Pending& p = queue_[i];
            if (p.kind == Pending::Kind::Key)
                tap->OnKey(p.key, p.down);
            else if (p.kind == Pending::Kind::Touch)
                tap->OnTouch(p.touch);
            else
                tap->OnText(std::string_view(pendingText_).substr(p.textBegin, p.textLength));
        }
    // The swaps leave queue_ empty, so an event put off below waits for the next frame instead of
    // growing the list being walked. The text is swapped along with it, which keeps each event's
    // range valid.
    applying_.clear();
    applying_.swap(queue_);
    applyingText_.clear();
    applyingText_.swap(pendingText_);
    typed_.clear();
    for (const Pending& p : applying_) {
        if (p.kind == Pending::Kind::Text) {
            typed_.append(applyingText_, p.textBegin, p.textLength);
            continue;
        }
        if (p.kind == Pending::Kind::Key) {
            if (p.key == Key::Backspace && p.down) typed_.push_back(kBackspace);
            KeyState& k = keys_[size_t(p.key)];
            // Only a change of held makes an edge, so key repeats raise no second down. A press
            // and release within one frame leaves both down and up set, with held false.
            if (p.down && !k.held) {
                k.down = true;
                k.held = true;
            } else if (!p.down && k.held) {
                k.up = true;
                k.held = false;
            }
            continue;
        }
        auto it = std::find_if(touches_.begin(), touches_.end(),
                               [&](const Touch& t) { return t.fingerId == p.touch.fingerId; });
        if (p.touch.phase == TouchPhase::Began) {
            if (it != touches_.end())
                *it = p.touch; // a repeated id starts over
            else if (touches_.size() < kMaxTouches)
                touches_.push_back(p.touch);
            continue;
        }
        if (it == touches_.end()) continue; // an end or move of a touch we never saw began
        // A tap shorter than a frame still shows its began phase for one frame before it ends.
        if (it->phase == TouchPhase::Began &&
            (p.touch.phase == TouchPhase::Ended || p.touch.phase == TouchPhase::Canceled)) {
            it->released = p.touch.phase == TouchPhase::Ended;
            // By the next BeginFrame, EndFrame has turned the touch Stationary, so the requeued
            // end then applies normally.
            queue_.push_back(p);
            continue;
        }
        // A touch that began this frame keeps "began" when it also moves in the same frame.
        if (p.touch.phase == TouchPhase::Moved && it->phase == TouchPhase::Began)
            it->position = p.touch.position;
        else
            *it = p.touch;
    }
    // Whatever is in the queue now was put off above; later events are appended behind it.
    carried_ = queue_.size();
}

void Input::EndFrame() {
    for (KeyState& k : keys_)
        k.down = k.up = false;
    // Finished touches must go before the loop below, which would overwrite their phase with
    // Stationary and keep them alive.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : touches_)
        t.phase = TouchPhase::Stationary;
}

} // namespace sl
