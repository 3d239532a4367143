#pragma once
// A character's parts and its named poses, as data. The parts form a small hierarchy (each turns about
// its joint, a point of the model in its rest pose, and carries its children along); a pose is one or
// more keys of local turns and shifts per part, eased from key to key, held at its last key or looped.
// A pose names the animation state that shows it, so an Animator's state picks the pose.
#include "engine/fx/RiggedMeshBuilder.h"

#include <array>
#include <glm/gtc/quaternion.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

// One part of the table: its name, its parent's name (empty for the root) and its joint.
struct PartDef {
    const char* name;
    const char* parent;
    glm::vec3 joint;
};

// One part's turn in a key: angles in degrees about the model's X, Y and Z (applied in that order) and
// a shift of the joint in units, both in the parent's frame.
struct PartTurn {
    const char* part;
    glm::vec3 degrees{0};
    glm::vec3 shift{0};
};

// A key: the pose's time at which the parts are turned so; parts not named rest.
struct PoseKeyDef {
    float seconds;
    std::vector<PartTurn> turns;
};

// A pose: its name, the animation state it shows, how long the blend into it takes, whether it loops
// (its last key then leads back to the first, which it should repeat) and its keys in time order.
struct PoseDef {
    const char* name;
    const char* state;
    float blendSeconds;
    bool loop;
    std::vector<PoseKeyDef> keys;
};

class PoseSet {
  public:
    static constexpr int kMaxParts = 24;
    using Turns = std::array<glm::quat, kMaxParts>;
    using Shifts = std::array<glm::vec3, kMaxParts>;
    using Matrices = std::array<glm::mat4, kMaxParts>;

    // Part names a pose uses that the table lacks are logged and left out.
    PoseSet(std::span<const PartDef> parts, std::span<const PoseDef> poses);

    int partCount() const { return int(parts_.size()); }
    int poseCount() const { return int(poses_.size()); }
    int PartIndex(std::string_view name) const;
    int PoseIndex(std::string_view name) const;
    // The pose showing animation state `state`, or -1.
    int PoseForState(std::string_view state) const;
    const std::string& poseName(int pose) const { return poses_[size_t(pose)].name; }
    const std::string& poseState(int pose) const { return poses_[size_t(pose)].state; }
    float blendSeconds(int pose) const { return poses_[size_t(pose)].blendSeconds; }
    bool loops(int pose) const { return poses_[size_t(pose)].loop; }
    // The time of the pose's last key: when a held pose comes to rest, or a looping pose's period.
    float length(int pose) const;
    glm::vec3 joint(int part) const { return parts_[size_t(part)].joint; }
    int parent(int part) const { return parts_[size_t(part)].parent; }

    // The parts' local turns and shifts of `pose` at `seconds` into it.
    void Sample(int pose, float seconds, Turns& turns, Shifts& shifts) const;
    // Every part's matrix in the model's frame from local turns and shifts.
    void Compose(const Turns& turns, const Shifts& shifts, Matrices& out) const;
    // Writes `rest` moved by the part matrices into `out`, which has as many vertices.
    static void Skin(const RiggedMesh& rest, const Matrices& parts, Mesh& out);
    // A still copy of `rest` in `pose` at `seconds` (pictures of the characters).
    MeshPtr Bake(const RiggedMesh& rest, int pose, float seconds) const;

  private:
    struct Part {
        std::string name;
        int parent;
        glm::vec3 joint;
    };
    struct Key {
        float seconds;
        Turns turns;
        Shifts shifts;
    };
    struct Pose {
        std::string name, state;
        float blendSeconds;
        bool loop;
        std::vector<Key> keys;
    };
    std::vector<Part> parts_;
    std::vector<Pose> poses_;
};

// The easing of blends and of the way from key to key: slow out, slow in.
float EaseInOut(float t);

} // namespace sl
