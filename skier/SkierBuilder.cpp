#include "skier/SkierBuilder.h"

#include "engine/fx/Animator.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/fx/PoseRig.h"
#include "engine/fx/TrailRenderer.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshBuilder.h"
#include "engine/render/MeshRenderer.h"
#include "game/Layers.h"
#include "skier/Player.h"
#include "skier/SkierModels.h"

namespace sl {

namespace {
// The body: a capsule along the skis (local Y) around the skier's legs and trunk. A capsule, not a
// ball: a ball's contacts with thin boxes drop out for a frame as its centre passes, and come back as
// a second enter.
constexpr float kBodyRadius = 0.45f;   // units
constexpr float kBodyLength = 1.6f;    // units along the skis
constexpr float kBodyHeight = 0.8f;    // units above the snow (toward -Z) of the capsule's axis
constexpr float kBodyMass = 1.5f;      // the goat's push is an impulse, so the mass sets its strength
constexpr float kSprayBehind = 0.5f;   // units uphill of the skier's origin
constexpr float kSpraySide = 0.35f;    // units either side of the skis
constexpr float kMarkerRadius = 0.25f; // units
constexpr float kMarkerHeight = 2.1f;  // units above the snow

ParticleSystem& AddSpray(GameObject& go) {
    ParticleSystem& ps = go.AddComponent<ParticleSystem>();
    ps.rate = 60;
    ps.lifetime = 0.6f;
    ps.speed = 2.5f;
    ps.spread = 0.7f;
    ps.size = 0.2f;
    return ps;
}

ParticleSystem& AddBurst(GameObject& go, int particles, glm::vec4 color) {
    ParticleSystem& ps = go.AddComponent<ParticleSystem>();
    ps.loop = false;
    ps.burst = particles;
    ps.rate = 0;
    ps.lifetime = 1.1f;
    ps.speed = 3.5f;
    ps.spread = 1.0f;
    ps.size = 0.3f;
    ps.color = color;
    return ps;
}

Animator& AddAnimator(GameObject& go) {
    Animator& anim = go.AddComponent<Animator>();
    // The carve triggers are named after the screen side the skier turns to; riding straight on is
    // the tuck. The skier's poses (SkierPoses.cpp) are shown by these states. A knock-down's crash on
    // landing leaves the skier dazed, and a goat meeting a fallen skier leaves it lying: the first two
    // transitions take those triggers without a change.
    anim.transitions = {
        {"crashed", "stunned_left", "crashed"},
        {"stunned", "crash", "stunned"},
        {"*", "right", "carve_right"},
        {"*", "left", "carve_left"},
        {"*", "forrward", "tuck"},
        {"*", "crash", "crashed"},
        {"*", "stunned_left", "stunned"},
        {"crashed", "reset", "idle"},
        {"stunned", "reset", "idle"},
    };
    return anim;
}
} // namespace

std::string SkierCharacterName(int character) {
    return "SkierCharacter" + std::to_string(character);
}

Player& BuildSkier(Scene& scene) {
    GameObject& go = scene.CreateObject("Player");
    go.SetTag("Player");
    go.SetLayer(layers::Player);
    Rigidbody& rb = go.AddComponent<Rigidbody>();
    rb.Configure(true, false);
    rb.mass = kBodyMass;
    Collider& body = go.AddComponent<Collider>();
    body.shape = Collider::Shape::Capsule;
    body.radius = kBodyRadius;
    body.height = kBodyLength;
    body.center = {0, 0, -kBodyHeight};
    body.isTrigger = true;
    Player& player = go.AddComponent<Player>();
    player.ground = LayerBit(layers::Ground);
    Transform* root = &go.transform();

    // One model per character, each with its own animator; character 0 shows until a selector chooses.
    for (int look = 0; look < kSkierLookCount; ++look) {
        GameObject& character = scene.CreateObject(SkierCharacterName(look), root);
        MeshRenderer& renderer = character.AddComponent<MeshRenderer>();
        Animator& anim = AddAnimator(character);
        character.AddComponent<PoseRig>().Bind(SkierLookPoses(look), SkierRiggedModel(look), renderer, &anim);
        if (look == 0)
            player.anim = &anim;
        else
            character.SetActive(false);
    }

    GameObject& left = scene.CreateObject("snowSlideLeft", root);
    left.transform().SetLocalPosition({-kSpraySide, kSprayBehind, 0});
    left.transform().SetLocalEulerAngles({-Player::kEmitterSwingAngle, 90, 0});
    player.snowSlideLeft = &left.transform();
    player.snowSlide = &AddSpray(left);
    GameObject& right = scene.CreateObject("snowSlideRight", root);
    right.transform().SetLocalPosition({kSpraySide, kSprayBehind, 0});
    right.transform().SetLocalEulerAngles({Player::kEmitterSwingAngle, 90, 0});
    player.snowSlideRight = &right.transform();
    player.snowSlide_2 = &AddSpray(right);

    GameObject& pieces = scene.CreateObject("snowPieces_left", &left.transform());
    player.snowPieces_left = &AddSpray(pieces);

    GameObject& crash = scene.CreateObject("crash", root);
    AddBurst(crash, 48, {1, 1, 1, 0.95f});
    player.crash = &crash;
    GameObject& respawn = scene.CreateObject("respawn", root);
    AddBurst(respawn, 32, {0.75f, 0.9f, 1, 0.9f});
    player.respawn = &respawn;
    GameObject& goatCrash = scene.CreateObject("goatCrash", root);
    AddBurst(goatCrash, 40, {0.92f, 0.88f, 0.8f, 0.95f});
    goatCrash.SetActive(false);
    player.goatCrash = &goatCrash;

    GameObject& marker = scene.CreateObject("sphereMesh", root);
    marker.transform().SetLocalPosition({0, 0, -kMarkerHeight});
    MeshBuilder mb;
    mb.Sphere(glm::vec3(0), glm::vec3(kMarkerRadius), 4, 8, {1.0f, 0.85f, 0.2f, 1});
    marker.AddComponent<MeshRenderer>().mesh = mb.Build();
    player.sphereMesh = &marker;

    GameObject& trail = scene.CreateObject("trail", root);
    trail.transform().SetLocalPosition({0, kSprayBehind, 0});
    player.trail = &trail.AddComponent<TrailRenderer>();
    return player;
}

} // namespace sl
