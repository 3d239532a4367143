#include "skier/SkierModels.h"

#include "engine/fx/PoseSet.h"
#include "skier/SkierPoses.h"

#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>

namespace sl {

namespace {

using glm::vec3;
using glm::vec4;

constexpr vec4 kGoggles{0.10f, 0.12f, 0.16f, 1};
constexpr vec4 kLens{0.95f, 0.62f, 0.15f, 1};
constexpr vec4 kPole{0.25f, 0.25f, 0.28f, 1};
constexpr vec4 kWhite{0.97f, 0.97f, 0.97f, 1};
constexpr vec4 kBlack{0.08f, 0.08f, 0.10f, 1};

enum class Headwear { Bobble, Helmet, Headband, Trapper, Stocking };
enum class Hair { Short, Ponytail, Braids };

// A character: colours, build and what sets its outline apart.
struct Character {
    SkierLook look;     // jacket, trousers, hat
    float accent[3];    // gloves, stripes, scarf
    float skis[3];      // skis
    float skin[3];      // face
    float hairColor[3]; // hair
    float build;        // width of shoulders, hips and trunk; 1 is the usual
    float height;       // 1 is the usual, about 1.9 units with the hat
    Headwear headwear;
    Hair hair;
    bool scarf;
    bool backpack;
};

// Ruby: a bobble hat. Skye: tall and slim, a helmet. Fern: small and slight, a long ponytail and a
// headband. Plum: broad, a trapper hat and a scarf. Sunny: sturdy, a tall stocking cap, braids and a
// backpack.
constexpr std::array<Character, kSkierLookCount> kCharacters{{
    {.look = {{0.92f, 0.20f, 0.18f}, {0.15f, 0.20f, 0.35f}, {0.98f, 0.85f, 0.15f}},
     .accent = {0.98f, 0.85f, 0.15f},
     .skis = {0.98f, 0.85f, 0.15f},
     .skin = {0.96f, 0.76f, 0.60f},
     .hairColor = {0.45f, 0.25f, 0.12f},
     .build = 1.0f,
     .height = 1.0f,
     .headwear = Headwear::Bobble,
     .hair = Hair::Short,
     .scarf = false,
     .backpack = false},
    {.look = {{0.15f, 0.50f, 0.95f}, {0.20f, 0.22f, 0.26f}, {0.95f, 0.30f, 0.55f}},
     .accent = {0.95f, 0.95f, 0.98f},
     .skis = {0.95f, 0.30f, 0.55f},
     .skin = {0.88f, 0.66f, 0.50f},
     .hairColor = {0.12f, 0.10f, 0.10f},
     .build = 0.86f,
     .height = 1.1f,
     .headwear = Headwear::Helmet,
     .hair = Hair::Short,
     .scarf = false,
     .backpack = false},
    {.look = {{0.30f, 0.75f, 0.30f}, {0.35f, 0.25f, 0.18f}, {0.95f, 0.55f, 0.10f}},
     .accent = {0.95f, 0.55f, 0.10f},
     .skis = {0.95f, 0.95f, 0.95f},
     .skin = {0.98f, 0.80f, 0.66f},
     .hairColor = {0.80f, 0.36f, 0.12f},
     .build = 0.8f,
     .height = 0.9f,
     .headwear = Headwear::Headband,
     .hair = Hair::Ponytail,
     .scarf = false,
     .backpack = false},
    {.look = {{0.60f, 0.30f, 0.85f}, {0.12f, 0.12f, 0.16f}, {0.20f, 0.85f, 0.85f}},
     .accent = {0.20f, 0.85f, 0.85f},
     .skis = {0.20f, 0.85f, 0.85f},
     .skin = {0.72f, 0.50f, 0.36f},
     .hairColor = {0.10f, 0.08f, 0.08f},
     .build = 1.3f,
     .height = 1.0f,
     .headwear = Headwear::Trapper,
     .hair = Hair::Short,
     .scarf = true,
     .backpack = false},
    {.look = {{0.98f, 0.60f, 0.10f}, {0.25f, 0.30f, 0.55f}, {0.72f, 0.16f, 0.62f}},
     .accent = {0.72f, 0.16f, 0.62f},
     .skis = {0.25f, 0.30f, 0.55f},
     .skin = {0.95f, 0.74f, 0.56f},
     .hairColor = {0.95f, 0.80f, 0.35f},
     .build = 1.1f,
     .height = 0.94f,
     .headwear = Headwear::Stocking,
     .hair = Hair::Braids,
     .scarf = false,
     .backpack = true},
}};

vec4 Rgb(const float c[3]) {
    return {c[0], c[1], c[2], 1};
}

vec4 Shade(vec4 c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

int Wrap(int look) {
    return ((look % kSkierLookCount) + kSkierLookCount) % kSkierLookCount;
}

glm::quat AboutX(float degrees) {
    return glm::angleAxis(glm::radians(degrees), vec3(1, 0, 0));
}

RiggedMesh BuildSkier(int look) {
    const Character& c = kCharacters[size_t(look)];
    const vec4 jacket = Rgb(c.look.jacket), trousers = Rgb(c.look.trousers), hat = Rgb(c.look.hat);
    const vec4 accent = Rgb(c.accent), skis = Rgb(c.skis), skin = Rgb(c.skin), hair = Rgb(c.hairColor);
    const float w = c.build;
    // Built at the usual height and stretched up by the builder, as the pose table's joints are.
    const SkierJoints j = SkierJointsOf(w);
    RiggedMeshBuilder rb;
    rb.builder().SetTransform(glm::scale(glm::mat4(1), vec3(1, 1, c.height)));

    // Skis along Y with their tips turned up at the downhill end (the way the skier faces), and boots.
    MeshBuilder& b = rb.Part(kSkierSkis);
    for (float x : {-j.ankle.x, j.ankle.x}) {
        b.BevelBox({x, 0.12f, -0.025f}, {0.12f, 1.55f, 0.05f}, 0.015f, skis);
        b.Box({x, -0.72f, -0.085f}, {0.12f, 0.22f, 0.05f}, skis, AboutX(-25));
        b.BevelBox({x, 0.0f, -0.15f}, {0.17f, 0.32f, 0.2f}, 0.045f, kBlack);
        b.Box({x, 0.0f, -0.24f}, {0.18f, 0.24f, 0.05f}, accent); // the boot's cuff
    }
    // Legs: shin and thigh each its own part, a round knee between.
    for (float s : {-1.0f, 1.0f}) {
        const vec3 m(s, 1, 1);
        rb.Part(s < 0 ? kSkierShinL : kSkierShinR)
            .Frustum(j.ankle * m, (j.knee - j.ankle) * m, 0.085f, 0.1f, 6, trousers, false);
        rb.builder().Sphere(j.knee * m, vec3(0.1f), 2, 6, trousers);
        rb.Part(s < 0 ? kSkierThighL : kSkierThighR)
            .Frustum(j.knee * m, vec3(j.hip.x * s, j.hip.y, j.hip.z) - j.knee * m, 0.1f, 0.12f * w, 8,
                     trousers);
    }
    MeshBuilder& pelvis = rb.Part(kSkierPelvis);
    pelvis.BevelBox({0, 0.02f, -0.9f}, {0.38f * w, 0.27f, 0.18f}, 0.06f, trousers);

    // The trunk, leaning a little forward over the skis, with a stripe across the chest.
    MeshBuilder& t = rb.Part(kSkierTorso);
    const glm::quat lean = AboutX(-10);
    t.BevelBox({0, 0.03f, -1.16f}, {0.48f * w, 0.3f + 0.06f * (w - 1), 0.5f}, 0.1f, jacket, lean);
    t.Box({0, -0.1f, -1.2f}, {0.49f * w, 0.1f, 0.09f}, accent, lean);
    t.Frustum({0, 0.0f, -1.38f}, {0, 0, -0.08f}, 0.13f, 0.11f, 8, Shade(jacket, 0.8f)); // collar
    if (c.scarf) {
        t.Frustum({0, 0.0f, -1.36f}, {0, 0, -0.1f}, 0.2f * w, 0.16f, 10, accent);
        // Its ends trail behind over the shoulder.
        t.BevelBox({0.1f, 0.2f, -1.22f}, {0.1f, 0.06f, 0.32f}, 0.02f, accent, AboutX(25));
        t.Box({0.1f, 0.2f, -1.04f}, {0.11f, 0.05f, 0.04f}, kWhite, AboutX(25));
    }
    if (c.backpack) {
        t.BevelBox({0, 0.3f, -1.2f}, {0.44f, 0.26f, 0.56f}, 0.08f, Shade(accent, 0.9f), lean);
        t.Box({0, 0.44f, -1.08f}, {0.32f, 0.06f, 0.24f}, Shade(accent, 0.7f), lean);
        t.Cylinder({-0.22f, 0.3f, -1.5f}, {0.44f, 0, 0}, 0.07f, 8, kWhite); // a rolled mat on top
    }

    // Arms: upper, lower with the glove, and the pole, each a part.
    for (float s : {-1.0f, 1.0f}) {
        const vec3 m(s, 1, 1);
        const vec3 shoulder = j.shoulder * m, elbow = j.elbow * m, hand = j.hand * m, tip = j.poleTip * m;
        MeshBuilder& ua = rb.Part(s < 0 ? kSkierUpperArmL : kSkierUpperArmR);
        ua.Sphere(shoulder, vec3(0.1f * w), 2, 6, jacket);
        ua.Frustum(shoulder, elbow - shoulder, 0.085f * w, 0.075f, 6, jacket, false);
        MeshBuilder& la = rb.Part(s < 0 ? kSkierLowerArmL : kSkierLowerArmR);
        la.Frustum(elbow, hand - elbow, 0.075f, 0.065f, 6, jacket, false);
        la.Sphere(hand, vec3(0.075f), 2, 6, accent); // glove
        MeshBuilder& p = rb.Part(s < 0 ? kSkierPoleL : kSkierPoleR);
        p.Cylinder(hand, tip - hand, 0.018f, 5, kPole, false);
        p.Cylinder(tip + vec3(0, 0, -0.12f), {0, 0, 0.02f}, 0.07f, 6, kPole); // basket
    }

    // Head, goggles and what the character wears on it: from above the head is what the player sees most.
    const vec3 head{0, -0.04f, -1.6f};
    MeshBuilder& h = rb.Part(kSkierHead);
    h.Sphere(head, vec3(0.16f, 0.16f, 0.17f), 4, 8, skin);
    const bool helmet = c.headwear == Headwear::Helmet;
    h.Box(head + vec3(0, -0.13f, helmet ? -0.02f : 0.0f), {0.3f, 0.07f, 0.09f}, kGoggles);
    h.Box(head + vec3(0, -0.165f, helmet ? -0.02f : 0.0f), {0.22f, 0.02f, 0.06f},
          helmet ? Rgb(c.accent) : kLens);
    switch (c.headwear) {
    case Headwear::Bobble:
        h.Frustum(head + vec3(0, 0.01f, -0.05f), {0, 0, -0.17f}, 0.18f, 0.11f, 10, hat);
        h.Cylinder(head + vec3(0, 0.01f, -0.04f), {0, 0, -0.07f}, 0.19f, 10, kWhite); // folded band
        h.Sphere(head + vec3(0, 0.01f, -0.3f), vec3(0.11f), 4, 8, kWhite);            // a big pompom
        break;
    case Headwear::Helmet:
        h.Sphere(head + vec3(0, 0.02f, -0.06f), vec3(0.2f, 0.21f, 0.16f), 4, 10, hat);
        h.Box(head + vec3(0, 0.03f, -0.2f), {0.05f, 0.36f, 0.04f}, kWhite); // the ridge
        break;
    case Headwear::Headband:
        h.Sphere(head + vec3(0, 0.03f, -0.05f), vec3(0.17f, 0.17f, 0.15f), 4, 10, hair);
        h.Cylinder(head + vec3(0, 0.0f, -0.02f), {0, 0, -0.06f}, 0.175f, 10, hat);
        break;
    case Headwear::Trapper:
        h.Sphere(head + vec3(0, 0.02f, -0.08f), vec3(0.2f, 0.2f, 0.15f), 4, 10, hat);
        h.Frustum(head + vec3(0, 0.0f, -0.02f), {0, 0, -0.07f}, 0.22f, 0.2f, 10, kWhite); // fur brim
        for (float s : {-1.0f, 1.0f})                                                     // ear flaps
            h.BevelBox(head + vec3(s * 0.17f, 0.02f, 0.06f), {0.06f, 0.16f, 0.2f}, 0.02f, kWhite);
        break;
    case Headwear::Stocking:
        h.Frustum(head + vec3(0, 0.01f, -0.05f), {0, 0.04f, -0.2f}, 0.18f, 0.12f, 10, hat);
        h.Cylinder(head + vec3(0, 0.01f, -0.04f), {0, 0, -0.06f}, 0.19f, 10, kWhite);
        break;
    }
    if (c.hair == Hair::Braids)
        for (float s : {-1.0f, 1.0f}) {
            // sticking out from under the cap
            h.Frustum(head + vec3(s * 0.14f, 0.04f, 0.0f), {s * 0.16f, 0.02f, 0.16f}, 0.055f, 0.04f, 6, hair);
            h.Sphere(head + vec3(s * 0.31f, 0.06f, 0.17f), vec3(0.05f), 2, 6, accent);
        }

    // What swings from the back of the head: a ponytail or the stocking cap's tail.
    MeshBuilder& tail = rb.Part(kSkierTail);
    if (c.hair == Hair::Ponytail) {
        tail.Sphere(j.tail + vec3(0, 0.02f, 0), vec3(0.06f), 3, 6, hat); // the tie
        tail.Frustum(j.tail + vec3(0, 0.04f, 0), {0, 0.2f, 0.2f}, 0.08f, 0.12f, 7, hair);
        tail.Frustum(j.tail + vec3(0, 0.24f, 0.2f), {0, 0.06f, 0.26f}, 0.12f, 0.09f, 7, hair);
        tail.Cone(j.tail + vec3(0, 0.3f, 0.46f), {0, 0.02f, 0.2f}, 0.09f, 7, hair);
    } else if (c.headwear == Headwear::Stocking) {
        // Standing up off the crown and flopping over to one side.
        tail.Frustum(j.tail + vec3(0, -0.06f, -0.14f), {0.04f, 0.06f, -0.22f}, 0.12f, 0.08f, 8, hat);
        tail.Frustum(j.tail + vec3(0.04f, 0.0f, -0.36f), {0.2f, 0.08f, 0.06f}, 0.08f, 0.045f, 6, hat);
        tail.Sphere(j.tail + vec3(0.26f, 0.08f, -0.28f), vec3(0.09f), 3, 7, kWhite);
    }
    return rb.Build();
}

struct Built {
    RiggedMesh rig;
    MeshPtr portrait;
};

const Built& Model(int look) {
    static thread_local std::array<std::unique_ptr<Built>, kSkierLookCount> cache;
    const int i = Wrap(look);
    auto& slot = cache[size_t(i)];
    if (!slot) {
        slot = std::make_unique<Built>();
        slot->rig = BuildSkier(i);
        const PoseSet& poses = SkierLookPoses(i);
        slot->portrait = poses.Bake(slot->rig, poses.PoseIndex("portrait"), 0);
    }
    return *slot;
}

} // namespace

const SkierLook& SkierLookColors(int look) {
    return kCharacters[size_t(Wrap(look))].look;
}

MeshPtr SkierModel(int look) {
    return Model(look).rig.mesh;
}

const RiggedMesh& SkierRiggedModel(int look) {
    return Model(look).rig;
}

const PoseSet& SkierLookPoses(int look) {
    const Character& c = kCharacters[size_t(Wrap(look))];
    return SkierPoses(c.build, c.height);
}

MeshPtr SkierPortraitModel(int look) {
    return Model(look).portrait;
}

} // namespace sl
