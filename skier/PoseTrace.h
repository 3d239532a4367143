#pragma once
// The skier's pose in the trace, every frame (`--trace-pose`): position, heading and speed, for soak
// runs and tools that replay a run's line down the slope.
namespace sl {

class Engine;

void InstallPoseTrace(Engine& engine);

} // namespace sl
