/*
 * Keeps X and Z as differences taken once at the start; if no camera is set, the terrain stays
 * put.
 */
#include "course/MoveTerrainWithCamera.h"

#include "engine/core/GameObject.h"

namespace sl {

void MoveTerrainWithCamera::Start() {
    if (cam) offset = transform().position() - cam->transform().position();
}

void MoveTerrainWithCamera::LateUpdate() {
    if (!cam) return;
    transform().SetPosition({offset.x, cam->transform().position().y + offset.y, offset.z});
}

} // namespace sl
