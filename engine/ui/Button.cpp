/*
 * Holds a button's click listeners and runs them on a click; each change to the listeners or to
 * the interactable flag ends by tracing the resulting state.
 */
#include "engine/ui/Button.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace sl {

void Button::TraceState() {
    if (Engine* e = Engine::Current(); e && e->trace.on())
        e->trace.Begin("button")
            .Str("object", gameObject().name())
            .Bool("interactable", interactable_)
            .Int("listeners", int64_t(listeners_.size()))
            .End();
}

void Button::AddListener(Listener l) {
    listeners_.push_back(std::move(l));
    TraceState();
}

void Button::RemoveAllListeners() {
    listeners_.clear();
    TraceState();
}

void Button::SetInteractable(bool on) {
    interactable_ = on;
    TraceState();
}

void Button::Click() {
    if (!interactable_ || !isActiveAndEnabled()) return;
    // A listener may remove or add listeners; run the ones present at the click.
    std::vector<Listener> now = listeners_;
    for (auto& l : now) {
        // Tested before each call, so once a listener leaves the button no longer alive, the
        // remaining ones are skipped.
        if (!alive()) break;
        l();
    }
}

} // namespace sl
