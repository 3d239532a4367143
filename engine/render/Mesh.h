#pragma once
// A triangle mesh on the CPU: positions, normals and vertex colours, flat-shaded by construction.
// The GL renderer uploads it once and keys its buffers by `id`.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace sl {

struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec4 color;
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    uint64_t id = NextId();
    // Bumped when the data changes so the renderer uploads it again.
    uint64_t version = 1;
    static uint64_t NextId();
};

using MeshPtr = std::shared_ptr<const Mesh>;

} // namespace sl
