#pragma once

namespace sl {

enum class GameState : int { Intro = 0, levelIdle = 1, levelPlay = 2, levelGameOver = 3, levelFinished = 4 };
const char* GameStateName(GameState s);

// The game's scenes by name; their build indices are the enumerators' values.
enum class SceneId : int { IntroScene = 0, PlayScene = 1 };
const char* SceneName(SceneId s);

} // namespace sl
