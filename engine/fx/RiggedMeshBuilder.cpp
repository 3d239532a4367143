/*
 * Tags triangles lazily: those added since the last tagging get the current part just before it
 * changes or the mesh is built.
 */
#include "engine/fx/RiggedMeshBuilder.h"

namespace sl {

void RiggedMeshBuilder::Tag() {
    parts_.resize(b_.triangleCount() * 3, current_);
}

MeshBuilder& RiggedMeshBuilder::Part(int part) {
    Tag();
    current_ = uint8_t(part);
    return b_;
}

RiggedMesh RiggedMeshBuilder::Build() {
    Tag();
    RiggedMesh out{b_.Build(), std::move(parts_)};
    parts_.clear();
    current_ = 0;
    return out;
}

} // namespace sl
