#pragma once
#include "engine/core/Scene.h"

namespace sl {

// The play scene: the skier, the course, the cameras, the hazards and the play interface.
void BuildPlayScene(Scene& scene);

} // namespace sl
