/*
 * Builds a one-scene engine for hazard tests, steps it frame by frame and reads back what it
 * traced. The constructor registers the scene, whose builder fills in the world's pointers to the
 * skier, camera and hazards, then loads it and runs one frame. Tests then move the skier and step.
 * Trace() comes last, and the free functions at the end filter the events it returns.
 */
#include "hazards/HazardWorld.h"

#include "camera/CameraFollow.h"
#include "course/CourseBuilder.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/store/Prefs.h"
#include "game/Layers.h"
#include "hazards/AvalancheController.h"
#include "hazards/AvalancheStart.h"
#include "hazards/HazardSetups.h"
#include "hazards/Yeti.h"
#include "scenes/SceneParts.h"
#include "skier/Player.h"
#include "skier/SkierBuilder.h"
#include "ui/UIPlayScene.h"

namespace sl::test {

namespace {
constexpr float kSlopeWidth = 200;   // units: no edge within reach
constexpr float kSlopeLength = 1500; // units down from y = 100
constexpr float kTileLength = 50;    // units
} // namespace

void StandIn::Update() {
    // Scaled by the frame's time, so velocity is in units per second.
    transform().SetPosition(transform().position() + velocity * float(Engine::Get().time.deltaTime));
}

HazardWorld::HazardWorld(Options o) {
    Log::SetQuiet(true);
    engine = std::make_unique<Engine>();
    engine->SetPrefs(Prefs::InMemory());
    engine->random.Seed(o.seed);
    tracePath = (dir.path / "trace.jsonl").string();
    engine->trace.Open(tracePath);
    engine->RegisterScene("HazardSlope", 0, [this, o](Scene& s) {
        BuildSoundBank(s);
        BuildGameManager(s);
        // 30 tiles laid edge to edge: the first is centred at y = 75 and spans 100 to 50, the last
        // ends at -1400.
        for (int r = 0; r < int(kSlopeLength / kTileLength); ++r) {
            GameObject& snow = s.CreateObject("snow");
            snow.SetLayer(layers::Ground);
            Collider& box = snow.AddComponent<Collider>();
            box.size = {kSlopeWidth, kTileLength, 1};
            snow.transform().SetPosition({0, 100 - kTileLength * (float(r) + 0.5f), kSnowZ + 0.55f});
        }
        // Exactly one of player and standIn gets set; the other stays null, and later code tests
        // for that.
        if (o.realSkier) {
            player = &BuildSkier(s);
            skier = &player->gameObject();
        } else {
            skier = &s.CreateObject("Skier");
            skier->SetTag("Player");
            skier->SetLayer(layers::Player);
            Rigidbody& rb = skier->AddComponent<Rigidbody>();
            rb.Configure(true, false);
            Collider& c = skier->AddComponent<Collider>();
            c.shape = Collider::Shape::Capsule;
            c.radius = 0.4f;
            c.height = 1.7f;
            // Half the height along -Z, away from the snow, so the capsule's lower end sits at the
            // object's origin.
            c.center = {0, 0, -0.85f};
            standIn = &skier->AddComponent<StandIn>();
        }
        // Only x and y of skierAt count; z is replaced by the snow's.
        skier->transform().SetPosition({o.skierAt.x, o.skierAt.y, kSnowZ});

        GameObject& rig = s.CreateObject("Main Camera");
        rig.transform().SetPosition(skier->transform().position() + glm::vec3(0, -13, -24));
        camera = &rig.AddComponent<CameraFollow>();
        camera->player = skier;
        GameObject& lens = s.CreateObject("Lens", &rig.transform());
        Camera& cam = lens.AddComponent<Camera>();
        cam.fieldOfView = 60;
        cam.isMain = true;
        GameObject& ui = s.CreateObject("UIPlayScene");
        UIPlayScene& uiPlay = ui.AddComponent<UIPlayScene>();
        if (player) {
            player->cameraController = camera;
            uiPlay.playerController = player;
        }

        // The set-ups take the skier's transform and the camera, so both must exist by now.
        HazardRefs refs{&skier->transform(), camera};
        avalancheSetUp = &BuildAvalancheSetup(s, refs, glm::vec3(0, o.avalancheY, 0));
        yetiSetUp = &BuildYetiSetup(s, refs, glm::vec3(0, o.yetiY, 0));
        avalanche = avalancheSetUp->GetComponent<AvalancheController>();
        avalancheStart = avalancheSetUp->GetComponentInChildren<AvalancheStart>();
        yeti = yetiSetUp->GetComponentInChildren<Yeti>();
        // Runs last, so a test's additions can use the finished skier and set-ups.
        if (o.extra) o.extra(s);
    });
    engine->LoadSceneNow("HazardSlope");
    Frames(1);
}

HazardWorld::~HazardWorld() {
    engine.reset();
}

void HazardWorld::Frames(int n) {
    for (int i = 0; i < n; ++i)
        engine->Step();
}

void HazardWorld::PlaceSkier(float x, float y) {
    skier->transform().SetPosition({x, y, kSnowZ});
}

void HazardWorld::SetSkierVelocity(glm::vec3 v) {
    if (standIn) standIn->velocity = v;
}

glm::vec3 HazardWorld::SkierPos() const {
    return skier->transform().position();
}

std::vector<Json> HazardWorld::Trace() {
    // Closed before reading; frames stepped after this are missing from the result.
    engine->trace.Close();
    return ReadTrace(tracePath);
}

int Count(const std::vector<Json>& trace, const std::string& ev, const std::string& field,
          const std::string& v) {
    return int(Events(trace, ev, field, v).size());
}

int Plays(const std::vector<Json>& trace, const std::string& name) {
    int n = 0;
    for (const Json& j : Events(trace, "sound", "name", name))
        if (j["op"] == "play") ++n;
    return n;
}

int64_t FirstPlayFrame(const std::vector<Json>& trace, const std::string& name) {
    // Events are taken in trace order, so the first match is the earliest start.
    for (const Json& j : Events(trace, "sound", "name", name))
        if (j["op"] == "play") return j["f"].get<int64_t>();
    return -1;
}

float AvalancheTriggerY(HazardWorld& w) {
    return w.avalancheStart->transform().position().y;
}

glm::vec3 YetiHome(HazardWorld& w) {
    // The parent's position, because the yeti itself leaves it during the chase and returns to
    // local zero on reset.
    return w.yeti->transform().parent()->position();
}

} // namespace sl::test
