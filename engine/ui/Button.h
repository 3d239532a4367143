#pragma once
// A button: click listeners run in the order they were added; clicks need the interactable flag.
#include "engine/core/Component.h"

#include <functional>
#include <vector>

namespace sl {

class Button : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    using Listener = std::function<void()>;
    void AddListener(Listener l);
    void RemoveAllListeners();
    size_t listenerCount() const { return listeners_.size(); }
    bool interactable() const { return interactable_; }
    void SetInteractable(bool on);
    // Runs the listeners (when interactable), as a finished press on the button does.
    void Click();

    // Keyboard and controller navigation (FocusNavigator): whether the arrows can focus it, whether
    // Escape presses it (the topmost shown one), and whether it takes the focus first.
    bool navigable = true;
    bool isBack = false;
    bool defaultFocus = false;

  private:
    void TraceState();
    std::vector<Listener> listeners_;
    bool interactable_ = true;
};

} // namespace sl
