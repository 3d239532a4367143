/*
 * Keeps a list of set triggers and, on each Update, scans the transitions in order for one that
 * leaves the current state, so their order is their priority.
 */
#include "engine/fx/Animator.h"

#include "engine/core/Engine.h"

#include <algorithm>

namespace sl {

void Animator::Trace(const std::string& trigger, const char* op) {
    if (Engine* e = Engine::Current(); e && e->trace.on())
        e->trace.Begin("anim").Str("object", gameObject().name()).Str("trigger", trigger).Str("op", op).End();
}

void Animator::SetTrigger(const std::string& name) {
    Trace(name, "fire");
    // Stored once however often it is fired, so two fires before an Update cause one transition.
    if (!IsSet(name)) set_.push_back(name);
}

void Animator::ResetTrigger(const std::string& name) {
    Trace(name, "clear");
    std::erase(set_, name);
}

bool Animator::IsSet(const std::string& name) const {
    return std::find(set_.begin(), set_.end(), name) != set_.end();
}

void Animator::Update() {
    stateTime_ += float(Engine::Get().time.deltaTime);
    // One transition per frame, the first that matches a set trigger; it consumes that trigger.
    for (const Transition& t : transitions) {
        if (t.from != "*" && t.from != state) continue;
        if (!IsSet(t.trigger)) continue;
        std::erase(set_, t.trigger);
        state = t.to;
        // Zeroed after the frame's time was added, so a new state begins at exactly 0.
        stateTime_ = 0;
        break;
    }
}

} // namespace sl
