#include "hazards/HazardSetups.h"

#include "course/CourseBuilder.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/fx/Animator.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/fx/PoseRig.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "game/Layers.h"
#include "hazards/AvalancheController.h"
#include "hazards/AvalancheRoll.h"
#include "hazards/AvalancheStart.h"
#include "hazards/GoatController.h"
#include "hazards/GoatPose.h"
#include "hazards/HazardContact.h"
#include "hazards/HazardModels.h"
#include "hazards/HazardPoses.h"
#include "hazards/SnowBall.h"
#include "hazards/Yeti.h"
#include "hazards/YetiPose.h"

#include <glm/gtc/quaternion.hpp>

namespace sl {

namespace {

using glm::vec3;

// --- the avalanche, in set-up coordinates (y along the slope, the snow at z = 0) ---
constexpr float kAvalancheTriggerY = kSetUpEntryY - 10.0f; // units: reached about 0.8 s after the move
constexpr vec3 kAvalancheTriggerSize{40.0f, 1.5f, 6.0f};   // units: across the course and its banks
// The body breaks loose this far uphill of the start trigger: just at the top of the camera's view.
constexpr float kAvalancheBodyBehind = 14.0f; // units
constexpr float kAvalancheBodyY = kAvalancheTriggerY + kAvalancheBodyBehind;
constexpr vec3 kAvalancheHitSize{kAvalancheWidth, 5.0f, 5.0f}; // units
constexpr float kAvalancheHitUphill = 0.3f;                    // units: the wall's front matches the model
constexpr float kAvalancheDrumY = -1.0f;                       // units, model frame
constexpr float kAvalancheDrumZ = -1.9f;                       // units, model frame
constexpr float kAvalancheDrumRadius = 2.0f;                   // units, with its lumps
constexpr float kAvalancheCrackUphill = 3.5f;                  // units behind the body's start
// Where each crack opens, across the slope: the first two in the middle, then outward.
constexpr vec3 kAvalancheCracks[4] = {{-3.0f, 0.2f, 0}, {-8.5f, -0.3f, 0}, {8.5f, 0.4f, 0}, {3.0f, -0.2f, 0}};
constexpr float kSprayTilt = -15.0f; // degrees: the powder flies up and a little ahead

// --- the yeti ---
// Its hiding place on the right bank, a little below where the skier enters the segment.
constexpr vec3 kYetiHome{13.5f, kSetUpEntryY - 12.0f, 0};
// The trigger reaches from the yeti back along its right axis: across the course from the bank at
// rest, and away from the skier once the yeti turns its right axis toward it, so a skier riding on
// after the landing never rides into it a second time.
constexpr vec3 kYetiTriggerSize{26.0f, 4.0f, 6.0f}; // units
constexpr float kYetiTriggerBehind = 14.0f;         // units: the box's centre behind the yeti
constexpr vec3 kYetiHitSize{1.9f, 1.6f, 3.2f};      // units, model frame
constexpr float kSnowBallRadius = 0.8f;             // units
constexpr vec3 kSnowBallPlaces[3] = {{-3.0f, 0, 0}, {0, 1.5f, 0}, {3.0f, 0, 0}};
constexpr vec3 kYetiCracks[3] = {{0, 0, 0}, {-5.5f, 0.4f, 0}, {5.5f, -0.3f, 0}};
constexpr vec3 kBoulders[2] = {{-0.9f, 1.5f, 0}, {0.7f, -1.6f, 0}};

// --- the goat ---
constexpr vec3 kGoatHitSize{0.8f, 1.9f, 1.6f}; // units, model frame: the model's body

GameObject& Child(Scene& scene, GameObject& parent, const char* name, const vec3& local = vec3(0)) {
    GameObject& go = scene.CreateObject(name, &parent.transform());
    go.transform().SetLocalPosition(local);
    return go;
}

MeshRenderer& AddMesh(GameObject& go, MeshPtr mesh, float shadowRadius) {
    MeshRenderer& r = go.AddComponent<MeshRenderer>();
    r.mesh = std::move(mesh);
    r.castShadow = shadowRadius > 0;
    r.shadowRadius = shadowRadius;
    return r;
}

Collider& AddTrigger(GameObject& go, int layer, const vec3& size, const vec3& center) {
    go.SetLayer(layer);
    Collider& c = go.AddComponent<Collider>();
    c.isTrigger = true;
    c.size = size;
    c.center = center;
    return c;
}

void AddContact(GameObject& go, const char* name, const char* op = "hit") {
    HazardContact& c = go.AddComponent<HazardContact>();
    c.hazard = name;
    c.op = op;
}

ParticleSystem& AddSnowSpray(GameObject& go, float rate, float size, float speed) {
    ParticleSystem& ps = go.AddComponent<ParticleSystem>();
    ps.rate = rate;
    ps.lifetime = 0.6f;
    ps.speed = speed;
    ps.spread = 0.9f;
    ps.size = size;
    ps.gravity = {0, 0, 6.0f}; // the thrown snow falls back onto the slope
    ps.color = {0.96f, 0.98f, 1.0f, 0.9f};
    ps.SetCapacity(64);
    return ps;
}

glm::quat AboutZ(float degrees) {
    return glm::angleAxis(glm::radians(degrees), vec3(0, 0, 1));
}

} // namespace

GameObject& BuildAvalancheSetup(Scene& scene, const HazardRefs& refs, const glm::vec3& parking) {
    GameObject& root = scene.CreateObject("AvalancheSetUp");
    root.SetTag("avalanche");
    root.transform().SetPosition(parking);
    // Everything stands on the snow wherever the root waits; the spawner keeps the root's Z.
    GameObject& ground = Child(scene, root, "AvalancheGround", vec3(0, 0, kSnowZ - parking.z));

    AvalancheController& ctl = root.AddComponent<AvalancheController>();

    GameObject& start = Child(scene, ground, "AvalancheStart", vec3(0, kAvalancheTriggerY, 0));
    AddTrigger(start, layers::Triggers, kAvalancheTriggerSize,
               vec3(0, 0, -kAvalancheTriggerSize.z / 2 + 1.0f));
    AvalancheStart& trigger = start.AddComponent<AvalancheStart>();
    trigger.avalancheScript = &ctl;
    trigger.cameraController = refs.camera;

    // The body moves along its own up axis, so it is turned to point that axis down the course.
    GameObject& body = Child(scene, ground, "AvalancheBody", vec3(0, kAvalancheBodyY, 0));
    body.SetTag("Avalanche");
    body.transform().SetLocalRotation(AboutZ(180));
    AddTrigger(body, layers::Obstacles, kAvalancheHitSize,
               vec3(0, -kAvalancheHitUphill, -kAvalancheHitSize.z / 2));
    AddContact(body, "avalanche");
    ctl.AvalancheObj = &body;

    // The model faces downhill again under the turned body.
    GameObject& wall = Child(scene, body, "AvalancheWall");
    wall.transform().SetLocalRotation(AboutZ(180));
    AddMesh(wall, AvalancheWallModel(kAvalancheWidth - 1.5f), 0);
    GameObject& drum = Child(scene, wall, "AvalancheDrum", vec3(0, kAvalancheDrumY, kAvalancheDrumZ));
    AddMesh(drum, AvalancheDrumModel(kAvalancheWidth - 1.0f), 0);
    AvalancheRoll& roll = wall.AddComponent<AvalancheRoll>();
    roll.source = &ctl;
    roll.drum = &drum.transform();
    roll.drumRadius = kAvalancheDrumRadius;
    for (int i = 0; i < AvalancheRoll::kSprays; ++i) {
        float x = kAvalancheWidth * ((float(i) + 0.5f) / float(AvalancheRoll::kSprays) - 0.5f);
        GameObject& spray =
            Child(scene, wall, "AvalancheSpray", vec3(x, kAvalancheDrumY, kAvalancheDrumZ * 2));
        spray.transform().SetLocalRotation(glm::angleAxis(glm::radians(kSprayTilt), vec3(1, 0, 0)));
        ParticleSystem& ps = AddSnowSpray(spray, 36, 0.7f, 7.0f);
        ps.lifetime = 0.9f;
        ps.gravity = {0, 0, 3.0f};
        roll.sprays[size_t(i)] = &ps;
    }
    // At rest until the start trigger fires.
    body.SetActive(false);

    GameObject** cracks[4] = {&ctl.Crack_1, &ctl.Crack_2, &ctl.Crack_3, &ctl.Crack_4};
    for (int i = 0; i < 4; ++i) {
        vec3 at = kAvalancheCracks[i] + vec3(0, kAvalancheBodyY + kAvalancheCrackUphill, 0);
        GameObject& crack = Child(scene, ground, "AvalancheCrack", at);
        AddMesh(crack, SnowCrackModel(i), 0);
        crack.SetActive(false);
        *cracks[i] = &crack;
    }
    return root;
}

GameObject& BuildYetiSetup(Scene& scene, const HazardRefs& refs, const glm::vec3& parking) {
    GameObject& root = scene.CreateObject("JetiSetUp");
    root.SetTag("jeti");
    root.transform().SetPosition(parking);
    GameObject& ground = Child(scene, root, "JetiGround", vec3(0, 0, kSnowZ - parking.z));

    // The yeti's home is its parent's origin: the hiding place between two ice boulders.
    GameObject& home = Child(scene, ground, "YetiHome", kYetiHome);
    GameObject& yetiGo = Child(scene, home, "Yeti");
    AddTrigger(yetiGo, layers::Triggers, kYetiTriggerSize,
               vec3(-kYetiTriggerBehind, 0, -kYetiTriggerSize.z / 2 + 1.0f));
    Yeti& yeti = yetiGo.AddComponent<Yeti>();
    yeti.target = refs.skier;
    yeti.cameraController = refs.camera;
    yeti.setUp = &root.transform();

    GameObject& visible = Child(scene, yetiGo, "YetiObj");
    Animator& anim = visible.AddComponent<Animator>();
    anim.transitions = {{"*", "run", "run"}, {"run", "jump", "jump"}};
    yeti.YetiObj = &visible;
    yeti.anim = &anim;
    GameObject& body = Child(scene, visible, "YetiBody");
    body.SetTag("tree"); // a crash like a tree's; "Obstacle" would send it to the tree pool
    AddTrigger(body, layers::Obstacles, kYetiHitSize, vec3(0, 0, -kYetiHitSize.z / 2));
    AddContact(body, "yeti");
    MeshRenderer& yetiMesh = AddMesh(body, YetiBodyModel(), 1.3f);
    body.AddComponent<PoseRig>().Bind(YetiPoses(), YetiRiggedModel(), yetiMesh, &anim);
    YetiPose& pose = visible.AddComponent<YetiPose>();
    pose.yeti = &yeti;
    pose.anim = &anim;
    pose.body = &body.transform();
    GameObject& snow = Child(scene, visible, "YetiSnowPieces", vec3(0, 0, -0.1f));
    yeti.snowPieces = &AddSnowSpray(snow, 40, 0.32f, 3.5f);

    GameObject* boulders[2];
    for (int i = 0; i < 2; ++i) {
        GameObject& b = Child(scene, home, i == 0 ? "YetiBoulder_2" : "YetiBoulder_3", kBoulders[i]);
        b.transform().SetLocalRotation(AboutZ(i == 0 ? 35.0f : -20.0f));
        AddMesh(b, IceBoulderModel(i), 1.0f);
        boulders[i] = &b;
    }
    yeti.body_2 = &boulders[0]->transform();
    yeti.body_3 = &boulders[1]->transform();

    GameObject& crackHolder =
        Child(scene, ground, "YetiCracks", vec3(0, kYetiHome.y + Yeti::kCrackUphill, 0));
    GameObject** cracks[3] = {&yeti.Crack_1, &yeti.Crack_2, &yeti.Crack_3};
    for (int i = 0; i < 3; ++i) {
        GameObject& crack = Child(scene, crackHolder, "YetiCrack", kYetiCracks[i]);
        AddMesh(crack, SnowCrackModel(i + 1), 0);
        *cracks[i] = &crack;
    }
    yeti.crackHolder = &crackHolder;

    GameObject& ballHolder =
        Child(scene, ground, "SnowBalls", vec3(kYetiHome.x, kYetiHome.y + Yeti::kSnowBallsUphill, 0));
    GameObject** balls[3] = {&yeti.snowBall_1, &yeti.snowBall_2, &yeti.snowBall_3};
    for (int i = 0; i < 3; ++i) {
        // Unturned, so the own up axis points up the slope and the negative speed rolls it down.
        GameObject& sb =
            Child(scene, ballHolder, "SnowBall", kSnowBallPlaces[i] + vec3(0, 0, -kSnowBallRadius));
        sb.SetTag("tree");
        Collider& c = AddTrigger(sb, layers::Obstacles, vec3(0), vec3(0));
        c.shape = Collider::Shape::Sphere;
        c.radius = kSnowBallRadius;
        AddContact(sb, "yeti", "snowball");
        // The ball spins about its own Y; turned so that axis runs across the slope, the spin rolls it.
        GameObject& ball = Child(scene, sb, "Ball");
        ball.transform().SetLocalRotation(AboutZ(-90));
        AddMesh(ball, RollingSnowballModel(kSnowBallRadius), 0.9f);
        // Snow kicked up at the ball's foot, left behind as it rolls.
        GameObject& spray =
            Child(scene, sb, "SnowBallSpray", vec3(0, kSnowBallRadius * 0.6f, kSnowBallRadius * 0.8f));
        ParticleSystem& trail = AddSnowSpray(spray, 24, 0.3f, 2.0f);
        trail.SetCapacity(24);
        SnowBall& s = sb.AddComponent<SnowBall>();
        s.ball = &ball.transform();
        s.trail = &trail;
        *balls[i] = &sb;
    }
    yeti.snowBallHolder = &ballHolder;

    // At rest: the yeti, the cracks and the snowballs hidden.
    visible.SetActive(false);
    crackHolder.SetActive(false);
    ballHolder.SetActive(false);
    return root;
}

GameObject& BuildGoat(Scene& scene, Transform* place, bool rightSide) {
    Scene& where = place ? *place->gameObject().scene() : scene;
    GameObject& goat = where.CreateObject("Goat", place);
    // Facing the course from its bank, turned as the goat's own turning step turns it.
    goat.transform().SetRotation(LookRotation(vec3(rightSide ? -1.0f : 1.0f, 0, 0), vec3(0, 1, 0)));

    Animator& anim = goat.AddComponent<Animator>();
    anim.transitions = {{"idle", "run", "run"}, {"*", "attack", "attack"}};

    // The hit volume, upright on the snow whatever the goat's own axes do; the skier asks its parent
    // for the goat.
    GameObject& hit = where.CreateObject("GoatHit", &goat.transform());
    hit.SetTag("goat");
    AddTrigger(hit, layers::Obstacles, kGoatHitSize, vec3(0, 0, -kGoatHitSize.z / 2));
    AddContact(hit, "goat");
    GameObject& model = where.CreateObject("GoatModel", &hit.transform());
    MeshRenderer& goatMesh = AddMesh(model, MountainGoatModel(), 0.7f);
    model.AddComponent<PoseRig>().Bind(GoatPoses(), GoatRiggedModel(), goatMesh, &anim);
    GameObject& snow = where.CreateObject("GoatSnow", &hit.transform());
    snow.transform().SetLocalPosition(vec3(0, 0.7f, -0.1f));
    ParticleSystem& ps = AddSnowSpray(snow, 30, 0.22f, 2.5f);

    GoatController& ctl = goat.AddComponent<GoatController>();
    ctl.isRightPositionGoat = rightSide;
    ctl.anim = &anim;
    ctl.snowParticle = &ps;
    GoatPose& pose = hit.AddComponent<GoatPose>();
    pose.goat = &ctl;
    pose.model = &model.transform();
    return goat;
}

void AddGoatPlaces(CourseHooks& hooks) {
    hooks.goatPlace = [](GameObject& place, const GoatPlaceDef& def) {
        BuildGoat(*place.scene(), &place.transform(), def.side > 0);
    };
}

} // namespace sl
