#include "hazards/HazardContact.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "hazards/HazardTrace.h"

namespace sl {

namespace {
constexpr int64_t kSameHitFrames = 2; // frames within which a touch again by the same collider is one hit
} // namespace

void HazardContact::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    const int64_t frame = Engine::Get().time.frameCount;
    const bool again = &other == last_ && frame - lastFrame_ <= kSameHitFrames;
    last_ = &other;
    lastFrame_ = frame;
    if (again) return;
    ++hits_;
    TraceHazard(hazard, op, transform().position());
}

} // namespace sl
