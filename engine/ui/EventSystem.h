#pragma once
// Routes touches to interface widgets: a touch that begins on a button and ends on it clicks it (the
// topmost visible rect wins). Touches still reach the game's touch list as well.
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
    // The topmost visible rect under a point, or null.
    UIRect* HitTest(glm::vec2 p, int w, int h) const;
    // The centre of the named visible UI object, for scripted clicks.
    bool CenterOf(const std::string& objectName, glm::vec2& out) const;
    bool SubmitText(const std::string& objectName, const std::string& text);
    // Sends a begin-drag event to the named object's handlers.
    void SendBeginDrag(const std::string& objectName);
    std::vector<std::pair<std::string, std::function<void()>>> beginDragHandlers;
    // The advert service installs this so scripts can end the advert on screen.
    std::function<void(const std::string& unit, const std::string& result)> onAdResult;
    const std::vector<UIRect*>& rects() const { return rects_; }
    // The button the keyboard or a game controller has focused (drawn with a ring), or null.
    UIRect* focused = nullptr;

  private:
    std::vector<UIRect*> rects_; // in registration order: later ones draw on top
    struct Press {
        int fingerId;
        UIRect* target;
    };
    std::vector<Press> presses_;
};

} // namespace sl
