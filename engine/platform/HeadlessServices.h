#pragma once
// The services of an engine with no device behind it (tests, tools, and a run before the app puts in
// its own): the engine's input, physics, UI event system, focus, tweens, camera shake and haptics,
// recording audio that plays nothing, and no store yet.
#include "engine/core/EngineServices.h"

namespace sl {

EngineServices HeadlessServices();

} // namespace sl
