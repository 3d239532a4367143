#pragma once
// An animation state machine driven by named triggers. A trigger stays set until a transition consumes
// it or it is cleared. Transitions go from a state (or any state, "*") to another on a trigger; the
// renderer and character models read the current state and the time spent in it to pose themselves.
#include "engine/core/Component.h"

#include <string>
#include <vector>

namespace sl {

class Animator : public Component {
  public:
    unsigned framePhases() const override { return kUpdate; }
    struct Transition {
        std::string from; // "*" for any state
        std::string trigger;
        std::string to;
    };
    std::string state = "idle";
    std::vector<Transition> transitions;

    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool IsSet(const std::string& name) const;
    float stateTime() const { return stateTime_; }
    // Set triggers in the order they were set.
    const std::vector<std::string>& triggers() const { return set_; }

    // Room for a few set triggers from the start (an animator built inactive may be fired before it
    // wakes), so firing them in play allocates nothing.
    Animator() { set_.reserve(kTriggerCapacity); }
    void Update() override;

  private:
    static constexpr size_t kTriggerCapacity = 4;
    void Trace(const std::string& trigger, const char* op);
    std::vector<std::string> set_;
    float stateTime_ = 0;
};

} // namespace sl
