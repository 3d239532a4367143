/*
 * Turns the animator's state and the time spent in it into an opacity: rising to 1 in "cover",
 * falling to 0 in "reveal", and 0 otherwise or without an animator.
 */
#include "ui/CrossfadeOverlay.h"

#include "engine/fx/Animator.h"

#include <algorithm>

namespace sl {

void CrossfadeOverlay::Awake() {
    if (!animator) return;
    animator->transitions.push_back({"*", "start", "cover"});
    animator->state = revealOnStart ? "reveal" : "clear";
}

float CrossfadeOverlay::coverage() const {
    if (!animator) return 0;
    float t = animator->stateTime();
    if (animator->state == "cover") return std::min(1.0f, t / kCoverSeconds);
    if (animator->state == "reveal") return std::max(0.0f, 1.0f - t / kRevealSeconds);
    return 0;
}

} // namespace sl
