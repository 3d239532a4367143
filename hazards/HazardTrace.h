#pragma once
// The hazards' shared trace line and sound call: every hazard moment is one `hazard` event with the
// hazard's name, what happened and where, and every sound goes through the surviving bank by name.
#include <glm/glm.hpp>

namespace sl {

// Writes `hazard` {name, op, x, y} when the trace is on.
void TraceHazard(const char* name, const char* op, const glm::vec3& where);
// Plays a bank sound by name; nothing when no bank lives.
void PlayHazardSound(const char* name);
// True while a run is being played (the state hazards start in and shake the camera in).
bool HazardInPlay();

} // namespace sl
