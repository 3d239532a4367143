#pragma once
// The skier's parts and poses: the part table (joints scaled by each character's build) and the poses
// every character shares, shown by the states of the skier's animator.
#include "engine/fx/PoseSet.h"

namespace sl {

// The skier's parts in the order of the part table; "L" parts are on -X (screen left), "R" on +X.
enum SkierPart : int {
    kSkierSkis,
    kSkierShinL,
    kSkierThighL,
    kSkierShinR,
    kSkierThighR,
    kSkierPelvis,
    kSkierTorso,
    kSkierHead,
    kSkierUpperArmL,
    kSkierLowerArmL,
    kSkierPoleL,
    kSkierUpperArmR,
    kSkierLowerArmR,
    kSkierPoleR,
    kSkierTail, // hair or a cap's tail, swinging from the head
    kSkierPartCount
};

// The joints of a skier of `build` (1 is the usual width; the shoulders and hips scale with it) and
// `height` (1 is the usual; everything above the snow scales with it).
struct SkierJoints {
    glm::vec3 ankle, knee, hip, waist, neck, shoulder, elbow, hand, poleTip, tail; // the +X side's
};
SkierJoints SkierJointsOf(float build, float height = 1);

// The poses of a skier of `build` and `height`: stand ("idle"), tuck, carve_left, carve_right, tumble
// ("crashed"), dazed ("stunned") and portrait.
const PoseSet& SkierPoses(float build, float height);

} // namespace sl
