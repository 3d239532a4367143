/*
 * Turns tables of parts and keyed poses into part matrices and moved vertices. The constructor
 * resolves part names to indices once, and the work then runs in a fixed order: Sample finds each
 * part's turn and shift at a time, Compose chains them through the parents into matrices, and Skin
 * applies those to the rest mesh. Bake runs all three for a single still mesh.
 */
#include "engine/fx/PoseSet.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace sl {

// Smooth start and stop: 0.25 gives 0.0625 * 2.5 = 0.156, while 0.5 stays 0.5. Input outside 0 to
// 1 is clamped.
float EaseInOut(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

PoseSet::PoseSet(std::span<const PartDef> parts, std::span<const PoseDef> poses) {
    for (const PartDef& d : parts) {
        if (int(parts_.size()) == kMaxParts) {
            Log::Warn("a rig has more than %d parts; part %s is left out", kMaxParts, d.name);
            break;
        }
        // Only parts already added can be found, so a parent always has a lower index than its
        // child, which Compose relies on. A part whose parent is not found becomes a root.
        int parent = (d.parent && *d.parent) ? PartIndex(d.parent) : -1;
        if (d.parent && *d.parent && parent < 0)
            Log::Warn("part %s names parent %s, which is not listed before it", d.name, d.parent);
        parts_.push_back({d.name, parent, d.joint});
    }
    for (const PoseDef& d : poses) {
        Pose p{d.name, d.state, d.blendSeconds, d.loop, {}};
        for (const PoseKeyDef& kd : d.keys) {
            Key k{kd.seconds, {}, {}};
            // Every key holds a value for every part: one the key does not name returns to rest
            // there and does not keep the previous key's turn.
            k.turns.fill(glm::quat(1, 0, 0, 0));
            k.shifts.fill(glm::vec3(0));
            for (const PartTurn& t : kd.turns) {
                int i = PartIndex(t.part);
                if (i < 0) {
                    Log::Warn("pose %s turns part %s, which the rig lacks", d.name, t.part);
                    continue;
                }
                // glm turns about X first, then Y, then Z, unlike EulerToQuat in Transform.h. A
                // part named twice in one key takes the later entry.
                k.turns[size_t(i)] = glm::quat(glm::radians(t.degrees));
                k.shifts[size_t(i)] = t.shift;
            }
            p.keys.push_back(k);
        }
        if (p.keys.empty()) { // a pose without keys is the rest pose
            Key rest{0, {}, {}};
            rest.turns.fill(glm::quat(1, 0, 0, 0));
            rest.shifts.fill(glm::vec3(0));
            p.keys.push_back(rest);
        }
        poses_.push_back(std::move(p));
    }
}

int PoseSet::PartIndex(std::string_view name) const {
    for (size_t i = 0; i < parts_.size(); ++i)
        if (parts_[i].name == name) return int(i);
    return -1;
}

int PoseSet::PoseIndex(std::string_view name) const {
    for (size_t i = 0; i < poses_.size(); ++i)
        if (poses_[i].name == name) return int(i);
    return -1;
}

// When several poses share a state, the first in the table wins.
int PoseSet::PoseForState(std::string_view state) const {
    for (size_t i = 0; i < poses_.size(); ++i)
        if (poses_[i].state == state) return int(i);
    return -1;
}

// The constructor gives each pose at least one key, so back() is valid; the pose index itself is
// not checked.
float PoseSet::length(int pose) const {
    return poses_[size_t(pose)].keys.back().seconds;
}

void PoseSet::Sample(int pose, float seconds, Turns& turns, Shifts& shifts) const {
    const Pose& p = poses_[size_t(pose)];
    const float end = p.keys.back().seconds;
    float t = seconds;
    // The end wraps to 0, so a loop goes from its last key straight to the time of its first, with
    // no blend between them.
    if (p.loop && end > 0) t = std::fmod(std::max(t, 0.0f), end);
    // The key at or before t and the one after it.
    size_t next = 0;
    // Keys must be listed in rising time. Of two keys at the same time, the later one counts from
    // that moment on.
    while (next < p.keys.size() && p.keys[next].seconds <= t)
        ++next;
    const size_t n = size_t(partCount());
    // Before the first key or from the last one on, the nearest key holds.
    if (next == 0 || next == p.keys.size()) {
        const Key& k = next == 0 ? p.keys.front() : p.keys.back();
        std::copy_n(k.turns.begin(), n, turns.begin());
        std::copy_n(k.shifts.begin(), n, shifts.begin());
        return;
    }
    const Key& a = p.keys[next - 1];
    const Key& b = p.keys[next];
    // With keys at 0, 0.5 and 1 s, a looping pose at 1.125 s wraps to 0.125 s, a quarter of the
    // way to the second key, and eases to 0.156.
    const float w = EaseInOut((t - a.seconds) / std::max(b.seconds - a.seconds, 1e-6f));
    for (size_t i = 0; i < n; ++i) {
        turns[i] = glm::slerp(a.turns[i], b.turns[i], w);
        shifts[i] = glm::mix(a.shifts[i], b.shifts[i], w);
    }
}

void PoseSet::Compose(const Turns& turns, const Shifts& shifts, Matrices& out) const {
    for (size_t i = 0; i < parts_.size(); ++i) {
        const Part& p = parts_[i];
        // Turned about its joint, then carried by its parent (parents come first in the table).
        glm::mat4 local = glm::translate(glm::mat4(1), p.joint + shifts[i]) * glm::mat4_cast(turns[i]) *
                          glm::translate(glm::mat4(1), -p.joint);
        out[i] = p.parent >= 0 ? out[size_t(p.parent)] * local : local;
    }
}

// Each vertex follows exactly one part, whose index must be within the rig. Positions always start
// from the rest mesh, so calling this every frame builds up no error.
void PoseSet::Skin(const RiggedMesh& rest, const Matrices& parts, Mesh& out) {
    const std::vector<Vertex>& from = rest.mesh->vertices;
    const size_t n = std::min({from.size(), out.vertices.size(), rest.vertexPart.size()});
    for (size_t v = 0; v < n; ++v) {
        const glm::mat4& m = parts[rest.vertexPart[v]];
        Vertex& to = out.vertices[v];
        to.position = glm::vec3(m * glm::vec4(from[v].position, 1));
        // The parts only turn and shift, so the turn alone carries the normals.
        to.normal = glm::mat3(m) * from[v].normal;
    }
    ++out.version;
}

MeshPtr PoseSet::Bake(const RiggedMesh& rest, int pose, float seconds) const {
    Turns turns;
    Shifts shifts;
    Matrices m;
    Sample(pose, seconds, turns, shifts);
    Compose(turns, shifts, m);
    auto out = std::make_shared<Mesh>();
    out->vertices = rest.mesh->vertices;
    out->indices = rest.mesh->indices;
    Skin(rest, m, *out);
    return out;
}

} // namespace sl
