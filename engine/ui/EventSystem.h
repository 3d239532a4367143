#pragma once
// Routes touches to interface widgets: a touch that begins on a button and ends on it clicks it (the
// topmost visible rect wins). Touches still reach the game's touch list as well. Rects are kept in
// draw order, (sortingOrder, then the order they were first registered in, so a rect hidden and
// shown again keeps its place), bottom first; hits go top first.
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace sl {

class Engine;
class UIRect;

class EventSystem {
  public:
    EventSystem() { rects_.reserve(256); }
    void Register(UIRect* r);
    void Unregister(UIRect* r);
    // Called by the engine in the UI phase of each frame.
    void Dispatch(Engine& e);
    // The topmost visible rect under a point (window pixels) on a window of w x h pixels, or null.
    UIRect* HitTest(glm::vec2 p, int w, int h) const;
    // The centre of the named visible UI object in window pixels (the topmost of that name), for
    // scripted clicks.
    bool CenterOf(const std::string& objectName, glm::vec2& out) const;
    bool SubmitText(const std::string& objectName, const std::string& text);
    // Sends a begin-drag event to the named object's handlers.
    void SendBeginDrag(const std::string& objectName);
    std::vector<std::pair<std::string, std::function<void()>>> beginDragHandlers;
    // The registered rects in draw order, bottom first. Sorting reuses the list's storage.
    const std::vector<UIRect*>& rects() const;
    bool IsRegistered(const UIRect* r) const;
    // The button the keyboard or a game controller has focused (drawn with a ring), or null.
    UIRect* focused = nullptr;
    // `focused` when it is still registered and active, else null (it may point at a destroyed rect).
    UIRect* LiveFocus() const;

  private:
    mutable std::vector<UIRect*> rects_; // sorted lazily: orders may change at any time
    uint64_t nextRegistration_ = 1;
    struct Press {
        int fingerId;
        UIRect* target;
    };
    std::vector<Press> presses_;
};

} // namespace sl
