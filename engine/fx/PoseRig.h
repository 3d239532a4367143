#pragma once
// Poses a model in parts. It follows an Animator: when the state changes it blends from where the parts
// are into the state's pose (eased, over the pose's blend time), then plays the pose's keys, holding the
// last or looping. The parts' matrices are worked out when asked for or drawn, so a headless run pays
// only for following the state; the drawn mesh, the rig's own copy of the model, is rewritten only when
// something draws and the parts have moved.
// Every change of pose is one "stance" line in the trace (object, pose, state).
#include "engine/core/Component.h"
#include "engine/fx/PoseSet.h"

#include <memory>

namespace sl {

class Animator;
class MeshRenderer;

class PoseRig : public Component {
  public:
    unsigned framePhases() const override { return kLateUpdate; }

    // Shows `rest` through `renderer` (its mesh is replaced by the rig's copy) in the poses of `poses`,
    // following `animator`'s state; `rest` and `poses` outlive the rig. Starts in the animator's
    // state's pose, or in `startPose` when that state has none.
    void Bind(const PoseSet& poses, const RiggedMesh& rest, MeshRenderer& renderer, Animator* animator,
              std::string_view startPose = {});
    void LateUpdate() override;

    const PoseSet* poses() const { return poses_; }
    int pose() const { return pose_; }
    const std::string& poseName() const;
    float poseSeconds() const { return poseSeconds_; }
    bool blending() const { return pose_ >= 0 && poseSeconds_ < poses_->blendSeconds(pose_); }
    // A part's matrix in the model's frame, and where a point of the rest model is now.
    const glm::mat4& partMatrix(int part) const {
        Pose();
        return matrices_[size_t(part)];
    }
    glm::vec3 PartPoint(int part, glm::vec3 restPoint) const;
    // A part's joint where it is now.
    glm::vec3 JointNow(int part) const;

  private:
    void Enter(int pose);
    // Brings the parts' turns and matrices up to the pose's time.
    void Pose() const;
    const PoseSet* poses_ = nullptr;
    const RiggedMesh* rest_ = nullptr;
    std::shared_ptr<Mesh> drawn_;
    Animator* animator_ = nullptr;
    int pose_ = -1;
    float poseSeconds_ = 0;
    bool settled_ = false;       // the parts stand still: the time stops
    bool skinned_ = false;       // the drawn mesh shows the parts where they are
    mutable bool posed_ = false; // the turns and matrices are those of the pose's time
    mutable PoseSet::Turns turns_{};
    mutable PoseSet::Shifts shifts_{};
    mutable PoseSet::Matrices matrices_{};
    PoseSet::Turns fromTurns_{};
    PoseSet::Shifts fromShifts_{};
};

} // namespace sl
