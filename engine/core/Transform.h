#pragma once
// Position, rotation and scale of a game object, relative to its parent. World values are cached and
// recomputed only after something in the chain of parents has moved.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <vector>

namespace sl {

class GameObject;

class Transform {
  public:
    explicit Transform(GameObject* owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *owner_; }
    Transform* parent() const { return parent_; }
    const std::vector<Transform*>& children() const { return children_; }
    Transform* GetChild(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    size_t childCount() const { return children_.size(); }
    // Re-parents; keeps the local values (as a scene file would place a child).
    void SetParent(Transform* parent);

    const glm::vec3& localPosition() const { return localPos_; }
    const glm::quat& localRotation() const { return localRot_; }
    const glm::vec3& localScale() const { return localScale_; }
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalRotation(const glm::quat& q);
    void SetLocalScale(const glm::vec3& s);
    void SetLocalEulerAngles(const glm::vec3& degrees);
    glm::vec3 localEulerAngles() const;

    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 lossyScale() const;
    void SetPosition(const glm::vec3& p);
    void SetRotation(const glm::quat& q);
    glm::vec3 eulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    const glm::mat4& localToWorld() const;

    // Moves along the object's own axes (self space) or the world's.
    void Translate(const glm::vec3& delta, bool selfSpace = true);
    // Rotates about the object's own axes by Euler degrees (self space) or the world's.
    void Rotate(const glm::vec3& degrees, bool selfSpace = true);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }

    // Bumped whenever this transform's world values change; colliders and renderers compare it.
    uint64_t worldVersion() const { return worldVersion_; }

  private:
    void MarkDirty();
    void UpdateWorld() const;

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    glm::vec3 localPos_{0};
    glm::quat localRot_{1, 0, 0, 0};
    glm::vec3 localScale_{1};
    mutable glm::mat4 world_{1};
    mutable glm::vec3 worldPos_{0};
    mutable glm::quat worldRot_{1, 0, 0, 0};
    mutable glm::vec3 worldScale_{1};
    mutable bool dirty_ = false;
    uint64_t worldVersion_ = 1;
};

// Euler angles in degrees, applied as the engine's convention does: about Z, then X, then Y.
glm::quat EulerToQuat(const glm::vec3& degrees);
// The inverse, each angle in [0, 360).
glm::vec3 QuatToEuler(const glm::quat& q);
// A rotation whose forward (+Z) looks along `forward` with `up` as the upward hint.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = glm::vec3(0, 1, 0));
// Moves `current` toward `target` by at most `maxDelta`.
glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDelta);

} // namespace sl
