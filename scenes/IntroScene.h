#pragma once
#include "engine/core/Scene.h"

namespace sl {

// The title screen: a start button over a snowy picture, the intro dialogue and the sound bank.
void BuildIntroScene(Scene& scene);

} // namespace sl
