#include "hazards/YetiPose.h"

#include "engine/core/Engine.h"
#include "engine/fx/Animator.h"
#include "hazards/Yeti.h"

#include <cmath>

namespace sl {

void YetiPose::LateUpdate() {
    if (!yeti || !body) return;
    Transform& self = yeti->transform();
    glm::vec3 right = self.right();
    // The model faces -Y; turn it about the snow's normal so it faces along the yeti's right axis.
    if (std::fabs(right.x) + std::fabs(right.y) > 1e-4f)
        body->SetRotation(glm::angleAxis(std::atan2(right.x, -right.y), glm::vec3(0, 0, 1)));

    glm::vec3 pos = self.position();
    float moved = glm::length(pos - last_);
    last_ = pos;
    float lift = 0;
    float jumpT = anim && anim->state == "jump" ? anim->stateTime() : -1.0f;
    if (jumpT >= 0 && jumpT < float(Yeti::kJumpSeconds)) {
        lift = kJumpHeight * std::sin(3.14159265f * jumpT / float(Yeti::kJumpSeconds));
    } else if (yeti->run) {
        stride_ += moved * kStridesPerUnit * 6.0f;
        lift = kRunBounce * std::fabs(std::sin(stride_));
    }
    height_ = lift;
    // Off the snow is -Z.
    body->SetLocalPosition(glm::vec3(0, 0, -lift));
}

} // namespace sl
