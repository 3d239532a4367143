#include "hazards/GoatPose.h"

#include "engine/core/Transform.h"
#include "hazards/GoatController.h"

#include <cmath>

namespace sl {

void GoatPose::Start() {
    Face();
    if (goat) last_ = goat->transform().position();
}

void GoatPose::Face() {
    Transform& g = goat->transform();
    seenVersion_ = g.worldVersion();
    glm::vec3 f = g.forward();
    // The model faces -Y; turn it about the snow's normal onto the goat's heading.
    if (std::fabs(f.x) + std::fabs(f.y) > 1e-4f)
        transform().SetRotation(glm::angleAxis(std::atan2(f.x, -f.y), glm::vec3(0, 0, 1)));
}

void GoatPose::LateUpdate() {
    if (!goat) return;
    Transform& g = goat->transform();
    if (g.worldVersion() == seenVersion_) return; // a goat standing still costs nothing
    glm::vec3 pos = g.position();
    float moved = glm::length(pos - last_);
    last_ = pos;
    Face();
    // A moved segment carries its goat a long way at once; that is no stride.
    if (model && moved < 1.0f) {
        stride_ += moved * kStridesPerUnit;
        model->SetLocalPosition(glm::vec3(0, 0, -kBob * std::fabs(std::sin(stride_))));
    }
}

} // namespace sl
