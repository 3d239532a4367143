/*
 * Turns shape parameters into triangles and gathers them in one mesh until Build hands it over.
 * The solids compute corners in untransformed space and pass them to TriangleOutward, which
 * settles the winding and goes on through Triangle to Emit, where vertices and indices are
 * written. The current transform is applied once per point, in Triangle or Append, so Emit expects
 * points already placed.
 */
#include "engine/render/MeshBuilder.h"

#include <algorithm>
#include <cmath>

namespace sl {

namespace {
constexpr float kTwoPi = 6.28318530718f;
} // namespace

void OrthonormalBasis(glm::vec3 axis, glm::vec3& u, glm::vec3& v) {
    glm::vec3 n = glm::normalize(axis);
    // The helper must not be nearly parallel to the axis, or the cross product shrinks towards
    // zero. Axis (0, 0, 2) picks X, giving u = (0, -1, 0) and v = (1, 0, 0). The axis itself must
    // not be zero.
    glm::vec3 helper = std::abs(n.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    u = glm::normalize(glm::cross(helper, n));
    v = glm::cross(n, u);
}

MeshBuilder::MeshBuilder() : mesh_(std::make_shared<Mesh>()) {}

void MeshBuilder::Emit(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 color) {
    // The length is twice the triangle's area, tested before dividing so that coincident corners
    // give no NaN normal. Using placed points keeps the normal right under uneven scaling.
    glm::vec3 n = glm::cross(b - a, c - a);
    float len = glm::length(n);
    if (len < 1e-12f) return; // degenerate: nothing to see
    n /= len;
    auto base = uint32_t(mesh_->vertices.size());
    mesh_->vertices.push_back({a, n, color});
    mesh_->vertices.push_back({b, n, color});
    mesh_->vertices.push_back({c, n, color});
    mesh_->indices.push_back(base);
    mesh_->indices.push_back(base + 1);
    mesh_->indices.push_back(base + 2);
}

MeshBuilder& MeshBuilder::Triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 color) {
    Emit(P(a), P(b), P(c), color);
    return *this;
}

MeshBuilder& MeshBuilder::TriangleOutward(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 inside,
                                          glm::vec4 color) {
    glm::vec3 n = glm::cross(b - a, c - a);
    // A negative dot means the normal points towards inside; swapping two corners reverses it. For
    // (0,0,1), (0,1,1), (1,0,1) around the origin the normal is (0,0,-1) and the dot -1, so b and
    // c swap.
    if (glm::dot(n, (a + b + c) / 3.0f - inside) < 0) std::swap(b, c);
    return Triangle(a, b, c, color);
}

MeshBuilder& MeshBuilder::Quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 color) {
    Triangle(a, b, c, color);
    return Triangle(a, c, d, color);
}

MeshBuilder& MeshBuilder::Box(glm::vec3 center, glm::vec3 size, glm::vec4 color, glm::quat rotation) {
    glm::vec3 h = size * 0.5f;
    glm::vec3 corner[8];
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the index pick the positive x, y and z half: corner 5 is (+h.x, -h.y,
        // +h.z).
        glm::vec3 c((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
        corner[i] = center + rotation * c;
    }
    // Faces by corner index, each listed around its edge.
    static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& f : kFaces) {
        TriangleOutward(corner[f[0]], corner[f[1]], corner[f[2]], center, color);
        TriangleOutward(corner[f[0]], corner[f[2]], corner[f[3]], center, color);
    }
    return *this;
}

MeshBuilder& MeshBuilder::BevelBox(glm::vec3 center, glm::vec3 size, float bevel, glm::vec4 color,
                                   glm::quat rotation) {
    const glm::vec3 h = size * 0.5f;
    // Half sizes (1, 1, 0.5) with bevel 2 give 0.475, so the sides keep some width. Sizes must not
    // be negative, since std::clamp needs an upper bound of at least 0 here.
    const float b = std::clamp(bevel, 0.0f, std::min({h.x, h.y, h.z}) * 0.95f);
    // Each corner is cut into three points, one on each of the three sides meeting there: point
    // `axis` lies on the side across that axis.
    auto at = [&](int corner, int axis) {
        const glm::vec3 s((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f,
                          (corner & 4) ? 1.0f : -1.0f);
        // With half sizes of 1 and bevel 0.2, corner 7's point for axis 0 is (1, 0.8, 0.8).
        glm::vec3 p = h - glm::vec3(b);
        p[axis] = h[axis];
        return center + rotation * (p * s);
    };
    for (int axis = 0; axis < 3; ++axis) {
        const int u = 1 << ((axis + 1) % 3), v = 1 << ((axis + 2) % 3), a = 1 << axis;
        for (int side : {0, a}) { // the two sides across this axis
            const glm::vec3 p0 = at(side, axis), p1 = at(side | u, axis), p2 = at(side | u | v, axis),
                            p3 = at(side | v, axis);
            TriangleOutward(p0, p1, p2, center, color);
            TriangleOutward(p0, p2, p3, center, color);
        }
        // The four cut edges running along this axis, between the sides across u and across v.
        for (int corner : {0, u, v, u | v}) {
            const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
            const glm::vec3 p0 = at(corner, ua), p1 = at(corner, va), p2 = at(corner | a, va),
                            p3 = at(corner | a, ua);
            // At bevel 0 a corner's three points coincide, so Emit drops these strips and the
            // corner triangles, leaving a plain box of 12 triangles instead of 44.
            TriangleOutward(p0, p1, p2, center, color);
            TriangleOutward(p0, p2, p3, center, color);
        }
    }
    for (int corner = 0; corner < 8; ++corner)
        TriangleOutward(at(corner, 0), at(corner, 1), at(corner, 2), center, color);
    return *this;
}

MeshBuilder& MeshBuilder::Cone(glm::vec3 base, glm::vec3 axis, float radius, int sides, glm::vec4 color,
                               bool cap) {
    return Frustum(base, axis, radius, 0, sides, color, cap);
}

MeshBuilder& MeshBuilder::Frustum(glm::vec3 base, glm::vec3 axis, float r0, float r1, int sides,
                                  glm::vec4 color, bool caps) {
    sides = std::max(sides, 3);
    glm::vec3 u, v;
    OrthonormalBasis(axis, u, v);
    glm::vec3 top = base + axis;
    // The axis midpoint lies behind the sides and both caps, so one point orients them all.
    glm::vec3 inside = base + axis * 0.5f;
    for (int i = 0; i < sides; ++i) {
        float a0 = kTwoPi * float(i) / float(sides), a1 = kTwoPi * float(i + 1) / float(sides);
        glm::vec3 d0 = u * std::cos(a0) + v * std::sin(a0);
        glm::vec3 d1 = u * std::cos(a1) + v * std::sin(a1);
        glm::vec3 b0 = base + d0 * r0, b1 = base + d1 * r0;
        glm::vec3 t0 = top + d0 * r1, t1 = top + d1 * r1;
        // With a top radius of 0 one triangle per side reaches the tip. Six capped sides make 12
        // triangles for a cone, 24 for a cylinder.
        if (r1 > 0) {
            TriangleOutward(b0, b1, t1, inside, color);
            TriangleOutward(b0, t1, t0, inside, color);
            if (caps) TriangleOutward(top, t0, t1, inside, color);
        } else {
            TriangleOutward(b0, b1, top, inside, color);
        }
        if (caps && r0 > 0) TriangleOutward(base, b1, b0, inside, color);
    }
    return *this;
}

MeshBuilder& MeshBuilder::Sphere(glm::vec3 center, glm::vec3 radii, int rings, int sides, glm::vec4 color) {
    rings = std::max(rings, 2);
    sides = std::max(sides, 3);
    auto at = [&](int ring, int side) {
        float theta = 3.14159265f * float(ring) / float(rings); // from the -Z pole (above the snow)
        float phi = kTwoPi * float(side) / float(sides);
        glm::vec3 d(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), -std::cos(theta));
        return center + d * radii;
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            glm::vec3 a = at(r, s), b = at(r, s + 1), c = at(r + 1, s + 1), d = at(r + 1, s);
            // At the poles two of the four corners meet, so one triangle is skipped there. The
            // guards are explicit because the sine of a rounded pi is not quite 0, and such
            // slivers could pass Emit's test.
            if (r > 0) TriangleOutward(a, b, c, center, color);
            if (r < rings - 1) TriangleOutward(a, c, d, center, color);
        }
    return *this;
}

MeshBuilder& MeshBuilder::Bipyramid(glm::vec3 center, glm::vec3 axis, float radius, float bottomLength,
                                    int sides, glm::vec4 color) {
    // Only the direction of axis counts here; its length sets the top height.
    glm::vec3 down = -glm::normalize(axis) * bottomLength;
    Cone(center, axis, radius, sides, color, false);
    return Cone(center, down, radius, sides, color, false);
}

MeshBuilder& MeshBuilder::Append(const Mesh& other, const glm::mat4& m, glm::vec4 tint) {
    glm::mat4 saved = xf_;
    // Points go through m first, then through the transform already set, which is restored after
    // the loop.
    xf_ = xf_ * m;
    for (size_t i = 0; i + 2 < other.indices.size(); i += 3) {
        const Vertex& a = other.vertices[other.indices[i]];
        const Vertex& b = other.vertices[other.indices[i + 1]];
        const Vertex& c = other.vertices[other.indices[i + 2]];
        // Emit takes one colour per face, so the first vertex's colour stands for all three; the
        // source winding is kept.
        Emit(P(a.position), P(b.position), P(c.position), a.color * tint);
    }
    xf_ = saved;
    return *this;
}

MeshPtr MeshBuilder::Build() {
    std::shared_ptr<Mesh> out = std::move(mesh_);
    // A fresh mesh with its own id keeps later calls from changing the one handed out; the
    // transform stays set.
    mesh_ = std::make_shared<Mesh>();
    return out;
}

} // namespace sl
