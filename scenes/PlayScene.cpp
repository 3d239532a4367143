#include "scenes/PlayScene.h"

#include "scenes/SceneParts.h"

namespace sl {

void BuildPlayScene(Scene& scene) {
    // A bank placed here removes itself when the intro's bank survived; started directly, it plays.
    BuildSoundBank(scene);
    BuildSoundPlayer(scene);
    BuildGameManager(scene);
}

} // namespace sl
