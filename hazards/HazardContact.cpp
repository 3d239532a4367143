#include "hazards/HazardContact.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "hazards/HazardTrace.h"

namespace sl {

void HazardContact::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    ++hits_;
    TraceHazard(hazard, "hit", transform().position());
}

} // namespace sl
