#pragma once
// Builds flat-shaded, vertex-coloured meshes from primitives: boxes, cones, cylinders, spheres,
// bipyramids and raw triangles. Every triangle gets its own three vertices with the face normal, so
// the low-poly facets read clearly under one sun. Front faces wind clockwise seen from outside (the
// left-handed convention the renderer culls by); the convex primitives orient their faces outward
// by themselves.
#include "engine/render/Mesh.h"

#include <glm/gtc/quaternion.hpp>

namespace sl {

class MeshBuilder {
  public:
    MeshBuilder();

    // Everything added afterwards is placed by this matrix (parts of a model at an angle).
    void SetTransform(const glm::mat4& m) { xf_ = m; }
    void ResetTransform() { xf_ = glm::mat4(1); }
    const glm::mat4& transform() const { return xf_; }

    // One triangle; its front is the side from which a, b, c run clockwise.
    MeshBuilder& Triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 color);
    // A triangle turned so that its front faces away from `inside`.
    MeshBuilder& TriangleOutward(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 inside, glm::vec4 color);
    // A quad a-b-c-d (in order around its edge), split along a-c.
    MeshBuilder& Quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 color);

    MeshBuilder& Box(glm::vec3 center, glm::vec3 size, glm::vec4 color,
                     glm::quat rotation = glm::quat(1, 0, 0, 0));
    // A box with its edges and corners cut at 45 degrees by `bevel` units: the cut faces catch the
    // light apart from the sides, so a low-poly shape reads rounded.
    MeshBuilder& BevelBox(glm::vec3 center, glm::vec3 size, float bevel, glm::vec4 color,
                          glm::quat rotation = glm::quat(1, 0, 0, 0));
    // A cone from a base circle at `base` along `axis` (the tip is base + axis).
    MeshBuilder& Cone(glm::vec3 base, glm::vec3 axis, float radius, int sides, glm::vec4 color,
                      bool cap = true);
    // A truncated cone (frustum) from radius r0 at `base` to r1 at base + axis.
    MeshBuilder& Frustum(glm::vec3 base, glm::vec3 axis, float r0, float r1, int sides, glm::vec4 color,
                         bool caps = true);
    MeshBuilder& Cylinder(glm::vec3 base, glm::vec3 axis, float radius, int sides, glm::vec4 color,
                          bool caps = true) {
        return Frustum(base, axis, radius, radius, sides, color, caps);
    }
    // A low-poly sphere (latitude rings x longitude sides), optionally squashed per axis.
    MeshBuilder& Sphere(glm::vec3 center, glm::vec3 radii, int rings, int sides, glm::vec4 color);
    // Two cones base to base: a faceted gem. `axis` runs from the centre to the top tip.
    MeshBuilder& Bipyramid(glm::vec3 center, glm::vec3 axis, float radius, float bottomLength, int sides,
                           glm::vec4 color);

    // Copies another mesh in, placed by `m` on top of the current transform, optionally tinted.
    MeshBuilder& Append(const Mesh& other, const glm::mat4& m = glm::mat4(1), glm::vec4 tint = glm::vec4(1));

    size_t triangleCount() const { return mesh_->vertices.size() / 3; }
    // Hands the mesh over; the builder starts empty again.
    MeshPtr Build();

  private:
    glm::vec3 P(glm::vec3 p) const { return glm::vec3(xf_ * glm::vec4(p, 1)); }
    void Emit(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 color);
    std::shared_ptr<Mesh> mesh_;
    glm::mat4 xf_{1};
};

// Two unit vectors perpendicular to `axis` and to each other, for building rings around it.
void OrthonormalBasis(glm::vec3 axis, glm::vec3& u, glm::vec3& v);

} // namespace sl
