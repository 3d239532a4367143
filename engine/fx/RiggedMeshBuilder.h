#pragma once
// Builds a model in parts for a pose rig: the same primitives as MeshBuilder, each triangle tagged with
// the part it belongs to, so the rig can move every part on its own.
#include "engine/render/MeshBuilder.h"

#include <cstdint>
#include <vector>

namespace sl {

// A model's mesh in its rest pose and, for every vertex, the index of the part that carries it.
struct RiggedMesh {
    MeshPtr mesh;
    std::vector<uint8_t> vertexPart;
};

class RiggedMeshBuilder {
  public:
    // Triangles added after this belong to `part` (an index into the rig's part list).
    MeshBuilder& Part(int part);
    MeshBuilder& builder() { return b_; }
    RiggedMesh Build();

  private:
    void Tag();
    MeshBuilder b_;
    std::vector<uint8_t> parts_;
    uint8_t current_ = 0;
};

} // namespace sl
