#pragma once
// A small slope for hazard tests: the game manager, the sound bank, a follow camera, a wide snow box,
// the avalanche and yeti set-ups placed as if the spawner had just moved them onto a segment whose
// root is at y = 0, and a skier: a kinematic stand-in tagged "Player" that moves at a set velocity,
// or the real skier. The trace goes to a file that `Trace()` reads back.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "game/GameManager.h"
#include "support/TraceLog.h"

#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace sl {
class AvalancheController;
class AvalancheStart;
class CameraFollow;
class Player;
class Yeti;
} // namespace sl

namespace sl::test {

// Moves its object by `velocity` every frame, like a skier riding straight.
struct StandIn : Component {
    glm::vec3 velocity{0};
    void Update() override;
};

struct HazardWorld {
    struct Options {
        bool realSkier = false;
        glm::vec3 skierAt{0, 40, 0}; // x, y on the snow (z is the snow's)
        // Where the spawner would have moved each set-up (the segment root's y); far apart so that a
        // skier riding to one never meets the other.
        float avalancheY = 0;
        float yetiY = -400;
        std::function<void(Scene&)> extra;
        uint64_t seed = 1;
    };
    explicit HazardWorld(Options o);
    HazardWorld() : HazardWorld(Options{}) {}
    ~HazardWorld();

    Engine& e() { return *engine; }
    void Frames(int n);
    void Seconds(double s) { Frames(int(s * 60 + 0.5)); }
    void SetState(GameState s) { GameManager::Instance->UpdateGameState(s); }
    GameState state() const { return GameManager::Instance->state; }
    // Puts the skier at (x, y) on the snow; it keeps its velocity.
    void PlaceSkier(float x, float y);
    void SetSkierVelocity(glm::vec3 v);
    glm::vec3 SkierPos() const;
    // The trace so far (closes it: call once, at the end).
    std::vector<Json> Trace();
    int64_t frame() const { return engine->time.frameCount; }

    TempDir dir;
    std::string tracePath;
    std::unique_ptr<Engine> engine;
    GameObject* skier = nullptr;
    StandIn* standIn = nullptr;
    Player* player = nullptr;
    CameraFollow* camera = nullptr;
    GameObject* avalancheSetUp = nullptr;
    GameObject* yetiSetUp = nullptr;
    AvalancheController* avalanche = nullptr;
    AvalancheStart* avalancheStart = nullptr;
    Yeti* yeti = nullptr;
};

// Events of one kind with one field equal to a value, counted.
int Count(const std::vector<Json>& trace, const std::string& ev, const std::string& field,
          const std::string& v);
// Times a bank sound was started.
int Plays(const std::vector<Json>& trace, const std::string& name);
// The frame of the first start of a bank sound, or -1.
int64_t FirstPlayFrame(const std::vector<Json>& trace, const std::string& name);

// World Y of the avalanche's start trigger and of the yeti's home in this world.
float AvalancheTriggerY(HazardWorld& w);
glm::vec3 YetiHome(HazardWorld& w);

} // namespace sl::test
