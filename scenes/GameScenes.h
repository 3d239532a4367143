#pragma once

namespace sl {

class Engine;

// Registers IntroScene (build index 0) and PlayScene (build index 1).
void RegisterGameScenes(Engine& engine);

} // namespace sl
