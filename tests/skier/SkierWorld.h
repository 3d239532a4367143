#pragma once
// A small slope for skier tests: the game manager, the sound bank, one long snow box on the ground
// layer, the skier at the top, and whatever a test adds (obstacles, gems, goats, triggers). The trace
// goes to a file that `Trace()` reads back.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "game/GameManager.h"
#include "skier/Player.h"
#include "support/TraceLog.h"

#include <functional>
#include <string>
#include <vector>

namespace sl::test {

struct SkierWorld {
    static constexpr float kSnowTop = 0;        // the snow's surface, world z
    static constexpr float kSkierY = 0;         // the skier's start, world y
    static constexpr float kWideSlope = 4000;   // units across: no edge within reach
    static constexpr float kSlopeLength = 6000; // units down the slope
    static constexpr float kTileWidth = 200;    // units: the snow is laid in tiles
    static constexpr float kTileLength = 50;    // units

    // `width` of the snow across X (centred on x = 0); `extra` adds objects to the scene.
    explicit SkierWorld(std::function<void(Scene&)> extra = {}, float width = kWideSlope,
                        std::function<void(Engine&)> beforeLoad = {});
    ~SkierWorld();

    Engine& e() { return *engine; }
    Player& player() { return *player_; }
    GameState state() const { return GameManager::Instance->state; }
    void Frames(int n);
    void Seconds(double s) { Frames(int(s * 60 + 0.5)); }
    // Presses the space key for one frame (down now, up the next frame), stepping both frames.
    void TapSpace();
    void KeyDown(Key k) { engine->input().KeyEvent(k, true); }
    void KeyUp(Key k) { engine->input().KeyEvent(k, false); }
    // Starts a run with the space key and lets the key go the frame after.
    void StartRun() { TapSpace(); }
    // The trace so far (closes it: call once, at the end).
    std::vector<Json> Trace();
    // Frames from now on that the Update loop has seen, to find when something happened.
    int64_t frame() const { return engine->time.frameCount; }

    // Scene helpers for tests.
    static GameObject& AddTrigger(Scene& s, const std::string& name, const std::string& tag, int layer,
                                  glm::vec3 position, glm::vec3 size);
    // A row of gem across the slope at `y`, with the gem's own pickup (it takes itself out of the
    // physics world after the touch, as the course's gems do).
    static GameObject& AddGemRow(Scene& s, float y);

    TempDir dir;
    std::string tracePath;
    std::unique_ptr<Engine> engine;

  private:
    Player* player_ = nullptr;
};

} // namespace sl::test
