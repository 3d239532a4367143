/*
 * Keeps each object's pose relative to its parent and works out the world pose only when it is
 * read. Setters store local values and mark the whole subtree dirty; world getters call
 * UpdateWorld, which brings the ancestors up to date first. World setters convert their value into
 * the parent's space and go through the local setters. A clean transform therefore has only clean
 * ancestors, and a dirty one only dirty descendants.
 */
#include "engine/core/Transform.h"

#include "engine/core/GameObject.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

namespace sl {

// The local values are kept, so the object usually moves in the world. The new parent must not be
// a descendant, or MarkDirty would recurse without end.
void Transform::SetParent(Transform* parent) {
    if (parent_ == parent) return;
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    MarkDirty();
    owner_->OnParentChanged();
}

void Transform::SetLocalPosition(const glm::vec3& p) {
    localPos_ = p;
    MarkDirty();
}
void Transform::SetLocalRotation(const glm::quat& q) {
    localRot_ = q;
    MarkDirty();
}
void Transform::SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    MarkDirty();
}
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) {
    SetLocalRotation(EulerToQuat(degrees));
}
glm::vec3 Transform::localEulerAngles() const {
    return QuatToEuler(localRot_);
}

// The version moves on at every call, but the owner is told only when a clean transform turns
// dirty, so it hears nothing more until the world pose has been read again.
void Transform::MarkDirty() {
    ++worldVersion_;
    if (dirty_) {
        // Already dirty: the children were marked then, but their versions must still move on.
        for (Transform* c : children_)
            c->MarkDirty();
        return;
    }
    dirty_ = true;
    for (Transform* c : children_)
        c->MarkDirty();
    owner_->OnTransformChanged();
}

void Transform::UpdateWorld() const {
    if (!dirty_) return;
    if (parent_) {
        parent_->UpdateWorld();
        worldRot_ = parent_->worldRot_ * localRot_;
        worldScale_ = parent_->worldScale_ * localScale_;
        // Goes through the parent's matrix so its scale counts too: with a parent at x = 1 and
        // scale 2, local x = 3 lands at 2 * 3 + 1 = 7.
        worldPos_ = glm::vec3(parent_->world_ * glm::vec4(localPos_, 1.0f));
    } else {
        worldRot_ = localRot_;
        worldScale_ = localScale_;
        worldPos_ = localPos_;
    }
    glm::mat4 local = glm::translate(glm::mat4(1), localPos_) * glm::mat4_cast(localRot_) *
                      glm::scale(glm::mat4(1), localScale_);
    world_ = parent_ ? parent_->world_ * local : local;
    dirty_ = false;
}

glm::vec3 Transform::position() const {
    UpdateWorld();
    return worldPos_;
}
glm::quat Transform::rotation() const {
    UpdateWorld();
    return worldRot_;
}
glm::vec3 Transform::lossyScale() const {
    UpdateWorld();
    return worldScale_;
}
const glm::mat4& Transform::localToWorld() const {
    UpdateWorld();
    return world_;
}

void Transform::SetPosition(const glm::vec3& p) {
    if (!parent_) return SetLocalPosition(p);
    // Undoes the parent's whole matrix, so world x = 7 under a parent at 1 with scale 2 becomes
    // local 3. The parent needs a nonzero scale on every axis to be invertible.
    glm::mat4 inv = glm::inverse(parent_->localToWorld());
    SetLocalPosition(glm::vec3(inv * glm::vec4(p, 1.0f)));
}

void Transform::SetRotation(const glm::quat& q) {
    if (!parent_) return SetLocalRotation(q);
    SetLocalRotation(glm::normalize(glm::inverse(parent_->rotation()) * q));
}

glm::vec3 Transform::eulerAngles() const {
    return QuatToEuler(rotation());
}
void Transform::SetEulerAngles(const glm::vec3& degrees) {
    SetRotation(EulerToQuat(degrees));
}

void Transform::Translate(const glm::vec3& delta, bool selfSpace) {
    // Only the rotation is applied, so delta keeps its length in world units whatever the scale.
    glm::vec3 worldDelta = selfSpace ? rotation() * delta : delta;
    SetPosition(position() + worldDelta);
}

void Transform::Rotate(const glm::vec3& degrees, bool selfSpace) {
    glm::quat r = EulerToQuat(degrees);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    // Normalizing keeps rounding from building up over repeated turns.
    if (selfSpace)
        SetLocalRotation(glm::normalize(localRot_ * r));
    else
        SetRotation(glm::normalize(r * rotation()));
}

// Read from right to left: the turn about z comes first, then x, then y. QuatToEuler relies on
// this order.
glm::quat EulerToQuat(const glm::vec3& d) {
    glm::vec3 r = glm::radians(d);
    glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return qy * qx * qz;
}

namespace {
float Wrap360(float deg) {
    float w = std::fmod(deg, 360.0f);
    if (w < 0) w += 360.0f;
    // Adding 360 to a tiny negative such as -1e-9 rounds to exactly 360, which has to become 0.
    if (w >= 360.0f) w -= 360.0f;
    return w;
}
} // namespace

glm::vec3 QuatToEuler(const glm::quat& qIn) {
    // Inverse of q = qy * qx * qz: read the matrix's columns.
    glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // m[col][row]; for R = Ry Rx Rz the element (row 1, col 2) is -sin(x).
    float sx = -m[2][1];
    sx = std::clamp(sx, -1.0f, 1.0f);
    // asin gives x from -90 to 90 degrees, so angles may come back as a different triple for the
    // same rotation: (120, 0, 0) reads as (60, 180, 180).
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: put the whole turn into y.
        y = std::atan2(-m[0][2], m[0][0]);
        // Near x = 90 or -90, y and z turn about the same axis and cannot be told apart: (90, 50,
        // 20) reads back as (90, 30, 0).
        z = 0;
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    if (glm::length(forward) < 1e-6f) return glm::quat(1, 0, 0, 0);
    glm::vec3 f = glm::normalize(forward);
    glm::vec3 u = up;
    // An up vector along forward would make the cross product vanish, so another axis is taken:
    // looking straight up uses z.
    if (std::fabs(glm::dot(f, glm::normalize(u))) > 0.9999f)
        u = std::fabs(f.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1);
    glm::vec3 r = glm::normalize(glm::cross(u, f)); // left-handed: right = up x forward
    // Up is rebuilt at right angles to the other two, since the one passed in may lean towards
    // forward.
    glm::vec3 uu = glm::cross(f, r);
    glm::mat3 m(r, uu, f);
    return glm::normalize(glm::quat_cast(m));
}

// Lands exactly on the target rather than passing it: with a step of 3 towards 10, 0 gives 3 and 8
// gives 10. The tiny length check avoids dividing by zero when maxDelta is negative.
glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDelta) {
    glm::vec3 d = target - current;
    float len = glm::length(d);
    if (len <= maxDelta || len < 1e-9f) return target;
    return current + d / len * maxDelta;
}

} // namespace sl
