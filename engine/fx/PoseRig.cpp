/*
 * Drives a private copy of a mesh from a table of poses. Bind must come first; until then
 * LateUpdate does nothing. Each LateUpdate follows the animator's state, advances the pose's time
 * and marks the results stale, and Pose recomputes them at most once per change, for drawing or
 * for a caller asking about a part. Turns, shifts and matrices are therefore a cache guarded by
 * posed_, and the mesh one guarded by skinned_.
 */
#include "engine/fx/PoseRig.h"

#include "engine/core/Engine.h"
#include "engine/fx/Animator.h"
#include "engine/render/MeshRenderer.h"

namespace sl {

namespace {
const std::string kNoPose;
} // namespace

void PoseRig::Bind(const PoseSet& poses, const RiggedMesh& rest, MeshRenderer& renderer, Animator* animator,
                   std::string_view startPose) {
    poses_ = &poses;
    rest_ = &rest;
    animator_ = animator;
    drawn_ = std::make_shared<Mesh>();
    drawn_->vertices = rest.mesh->vertices;
    drawn_->indices = rest.mesh->indices;
    renderer.mesh = drawn_;
    turns_.fill(glm::quat(1, 0, 0, 0));
    shifts_.fill(glm::vec3(0));
    matrices_.fill(glm::mat4(1));
    // The animator's state decides first, then startPose, then the first pose in the table; an
    // empty table leaves -1, and the rig stays at rest.
    int start = animator ? poses.PoseForState(animator->state) : -1;
    if (start < 0) start = poses.PoseIndex(startPose);
    if (start < 0 && poses.poseCount() > 0) start = 0;
    pose_ = start;
    // The first pose shows at once, without a blend from the rest pose.
    poseSeconds_ = start >= 0 ? poses.blendSeconds(start) : 0;
    settled_ = skinned_ = posed_ = false;
}

const std::string& PoseRig::poseName() const {
    return pose_ >= 0 ? poses_->poseName(pose_) : kNoPose;
}

glm::vec3 PoseRig::PartPoint(int part, glm::vec3 restPoint) const {
    return glm::vec3(partMatrix(part) * glm::vec4(restPoint, 1));
}

glm::vec3 PoseRig::JointNow(int part) const {
    return PartPoint(part, poses_->joint(part));
}

// Pose must run before pose_ changes, since it samples the old pose at its old time. A change in
// the middle of a blend thus starts from the half-blended parts and does not jump.
void PoseRig::Enter(int pose) {
    Pose(); // the blend starts from where the parts are now
    fromTurns_ = turns_;
    fromShifts_ = shifts_;
    pose_ = pose;
    poseSeconds_ = 0;
    settled_ = posed_ = false;
    if (Engine* e = Engine::Current(); e && e->trace.on())
        e->trace.Begin("stance")
            .Str("object", gameObject().name())
            .Str("pose", poses_->poseName(pose))
            .Str("state", animator_ ? std::string_view(animator_->state) : std::string_view())
            .End();
}

void PoseRig::Pose() const {
    if (posed_ || !poses_ || pose_ < 0) return;
    posed_ = true;
    poses_->Sample(pose_, poseSeconds_, turns_, shifts_);
    const float blend = poses_->blendSeconds(pose_);
    // The pose's own keys run during the blend too, so the target moves while the parts ease
    // toward it.
    if (poseSeconds_ < blend) {
        const float w = EaseInOut(poseSeconds_ / blend);
        for (int i = 0; i < poses_->partCount(); ++i) {
            turns_[size_t(i)] = glm::slerp(fromTurns_[size_t(i)], turns_[size_t(i)], w);
            shifts_[size_t(i)] = glm::mix(fromShifts_[size_t(i)], shifts_[size_t(i)], w);
        }
    }
    poses_->Compose(turns_, shifts_, matrices_);
}

void PoseRig::LateUpdate() {
    if (!poses_ || pose_ < 0) return;
    Engine& e = Engine::Get();
    if (animator_) {
        // Compared in place each frame; looked up only when the state moved on.
        if (animator_->state != poses_->poseState(pose_)) {
            // A state without a pose keeps the current one playing.
            const int next = poses_->PoseForState(animator_->state);
            if (next >= 0 && next != pose_) Enter(next);
        }
    }
    if (!settled_) {
        poseSeconds_ += float(e.time.deltaTime);
        posed_ = skinned_ = false;
        // Both times must have passed: with a 0.2 s blend and keys up to 0.5 s, the clock stops at
        // the first frame at or past 0.5 s. The flags cleared above still let that last position
        // be drawn. A looping pose never settles.
        settled_ = !poses_->loops(pose_) && poseSeconds_ >= poses_->blendSeconds(pose_) &&
                   poseSeconds_ >= poses_->length(pose_);
    }
    // Nothing draws in a headless run.
    if (!skinned_ && !e.render.empty()) {
        Pose();
        PoseSet::Skin(*rest_, matrices_, *drawn_);
        skinned_ = true;
    }
}

} // namespace sl
