/*
 * Hands the engine the two scene builders, each under a name and a build index.
 */
#include "scenes/GameScenes.h"

#include "engine/core/Engine.h"
#include "scenes/IntroScene.h"
#include "scenes/PlayScene.h"

namespace sl {

void RegisterGameScenes(Engine& engine) {
    engine.RegisterScene("IntroScene", 0, BuildIntroScene);
    engine.RegisterScene("PlayScene", 1, BuildPlayScene);
}

} // namespace sl
