/*
 * Builds the hazards' meshes from simple shapes, placed by hand and by a small noise generator,
 * and keeps the finished ones for reuse. Up is -Z, the snow lies at z = 0 and the creatures face
 * -Y. The functions at the end are the way in: they look in storage belonging to the calling
 * thread and run a builder only when the model is not there yet. Builders that draw noise start
 * their own generator from a fixed seed, so a shape does not depend on what was built before it.
 */
#include "hazards/HazardModels.h"

#include "engine/render/MeshBuilder.h"
#include "hazards/HazardPoses.h"

#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <utility>
#include <vector>

namespace sl {

namespace {

using glm::vec3;
using glm::vec4;

constexpr float kPi = 3.14159265f;

constexpr vec4 kSnow{0.94f, 0.97f, 1.0f, 1};
constexpr vec4 kSnowShade{0.78f, 0.85f, 0.96f, 1};
constexpr vec4 kSnowDeep{0.62f, 0.72f, 0.90f, 1};
constexpr vec4 kIce{0.62f, 0.86f, 0.98f, 1};
constexpr vec4 kIceDeep{0.38f, 0.66f, 0.90f, 1};
constexpr vec4 kCrack{0.20f, 0.30f, 0.55f, 1};
constexpr vec4 kCrackEdge{0.55f, 0.68f, 0.90f, 1};
constexpr vec4 kRock{0.45f, 0.47f, 0.53f, 1};
constexpr vec4 kFur{0.95f, 0.97f, 1.0f, 1};
constexpr vec4 kFurShade{0.80f, 0.86f, 0.97f, 1};
constexpr vec4 kYetiSkin{0.36f, 0.52f, 0.78f, 1};
constexpr vec4 kYetiSkinDark{0.24f, 0.36f, 0.60f, 1};
constexpr vec4 kMouth{0.55f, 0.10f, 0.18f, 1};
constexpr vec4 kTooth{1.0f, 1.0f, 0.96f, 1};
constexpr vec4 kEyeWhite{1.0f, 0.98f, 0.90f, 1};
constexpr vec4 kPupil{0.05f, 0.05f, 0.08f, 1};
constexpr vec4 kClaw{0.18f, 0.18f, 0.24f, 1};
constexpr vec4 kGoatCoat{0.93f, 0.90f, 0.82f, 1};
constexpr vec4 kGoatShade{0.78f, 0.73f, 0.64f, 1};
constexpr vec4 kGoatHorn{0.22f, 0.20f, 0.20f, 1};
constexpr vec4 kHoof{0.15f, 0.13f, 0.12f, 1};
constexpr vec4 kGoatNose{0.30f, 0.25f, 0.25f, 1};

// A small deterministic generator, apart from the game's seeded random, so models never change.
struct ModelNoise {
    // Must not be zero, since the shifts in Next would then give zero forever. The added constant
    // keeps seed 0 off that value.
    uint32_t s;
    explicit ModelNoise(uint32_t seed) : s(seed * 2654435761u + 0x9e3779b9u) {}
    float Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // The top 24 bits over 2^24 give a value from 0 up to but not including 1. Each call moves
        // the state on, so a draw added in the middle of a builder changes all the draws after it.
        return float(s >> 8) / float(1u << 24);
    }
    float Range(float a, float b) { return a + (b - a) * Next(); }
};

// Built once per distinct width.
template <typename F> MeshPtr CachedByWidth(std::vector<std::pair<float, MeshPtr>>& cache, float w, F build) {
    // Widths match only when exactly equal, so 12 and 12.001 are built and kept separately.
    // Entries are never dropped, so callers should keep to a small set of fixed widths.
    for (auto& [key, mesh] : cache)
        if (key == w) return mesh;
    cache.emplace_back(w, build(w));
    return cache.back().second;
}

// A flat shape lying on the snow, facing up (-Z), just above it so it never flickers into it.
void Decal(MeshBuilder& b, vec3 a, vec3 c, vec3 d, vec4 color) {
    constexpr float kLift = -0.03f;
    // The callers' heights are overwritten, so only x and y count. The reference point one unit
    // under the triangle makes it face up whatever the order of its corners.
    a.z = c.z = d.z = kLift;
    b.TriangleOutward(a, c, d, (a + c + d) / 3.0f + vec3(0, 0, 1), color);
}

// A tuft of fur: a short cone sticking out of a surface point along its normal.
void Tuft(MeshBuilder& b, vec3 at, vec3 normal, float size, vec4 color) {
    // The normal must have length 1 for size to be in units. A tuft of size 0.3 starts 0.09 under
    // the surface and ends 0.21 above it, which hides its base.
    b.Cone(at - normal * size * 0.3f, normal * size, size * 0.45f, 4, color, false);
}

MeshPtr BuildWall(float width) {
    ModelNoise r(41);
    MeshBuilder b;
    float half = width * 0.5f;
    // The heaped mass behind the front, highest in the middle rows, tapering at both ends.
    for (int row = 0; row < 3; ++row) {
        float radius = 2.3f - 0.35f * float(row);
        // Smaller lumps need more to fill a row: at width 12 the radii 2.3, 1.95 and 1.6 give 5, 6
        // and 7 lumps. The added 1 leaves at least one in a very narrow wall.
        int count = int(width / (radius * 1.1f)) + 1;
        for (int i = 0; i < count; ++i) {
            float u = (float(i) + 0.5f) / float(count);
            float x = -half + width * u + r.Range(-0.3f, 0.3f);
            float taper = 0.65f + 0.35f * std::sin(kPi * u);
            float rr = radius * taper * r.Range(0.85f, 1.1f);
            float y = 0.9f + float(row) * 1.7f + r.Range(-0.3f, 0.3f);
            vec4 c = glm::mix(kSnow, kSnowShade, r.Range(0.1f, 0.9f));
            // Centred 0.9 rr up with a half-height of rr, the lump dips 0.1 rr into the ground and
            // leaves no gap beneath.
            b.Sphere({x, y, -rr * 0.9f}, {rr * 1.05f, rr * 0.9f, rr}, 4, 8, c);
        }
    }
    // Powder billowing over the top.
    for (int i = 0; i < int(width / 2.2f); ++i) {
        float x = -half + 1.2f + r.Range(0, width - 2.4f);
        float rr = r.Range(0.9f, 1.5f);
        b.Sphere({x, r.Range(0.0f, 1.5f), -r.Range(3.6f, 4.6f)}, vec3(rr), 3, 7, kSnow);
    }
    // Blocks of ice and rocks torn loose, sticking out of the mass.
    for (int i = 0; i < int(width / 2.5f); ++i) {
        float x = -half + r.Range(0.5f, width - 0.5f);
        vec3 at{x, r.Range(-0.8f, 1.0f), -r.Range(1.2f, 3.4f)};
        // The axis has a fixed z part of 1, so it can be normalized even when both draws are zero.
        glm::quat q =
            glm::angleAxis(r.Range(0.0f, kPi), glm::normalize(vec3(r.Range(-1, 1), r.Range(-1, 1), 1)));
        vec4 c = (i % 3 == 0) ? kRock : glm::mix(kIce, kIceDeep, r.Next());
        b.Box(at, vec3(r.Range(0.4f, 0.9f), r.Range(0.4f, 0.8f), r.Range(0.4f, 0.7f)), c, q);
    }
    // Churned snow spilling ahead of the front, low on the ground.
    for (int i = 0; i < int(width / 1.4f); ++i) {
        float x = -half + r.Range(0.0f, width);
        float rr = r.Range(0.35f, 0.7f);
        b.Sphere({x, -r.Range(1.8f, 2.8f), -rr * 0.5f}, {rr, rr, rr * 0.7f}, 3, 6, kSnowShade);
    }
    return b.Build();
}

MeshPtr BuildDrum(float width) {
    ModelNoise r(57);
    MeshBuilder b;
    float half = width * 0.5f;
    constexpr float kRadius = 1.2f;
    // Lumps around the axis, in staggered rings, so the turning reads from the camera.
    int rings = int(width / 1.3f);
    // Width 12 gives 9 rings. A width below 1.3 gives none, so the division by rings is not
    // reached and the core cylinder alone remains.
    for (int i = 0; i < rings; ++i) {
        float x = -half + width * (float(i) + 0.5f) / float(rings);
        int around = 5;
        for (int k = 0; k < around; ++k) {
            // Five lumps stand 72 degrees apart and odd rings are turned by 36, so lumps sit
            // beside the gaps of the next ring, give or take the noise.
            float a = 2 * kPi * (float(k) + (i % 2 ? 0.5f : 0.0f)) / float(around) + r.Range(-0.2f, 0.2f);
            vec3 p{x + r.Range(-0.25f, 0.25f), std::cos(a) * kRadius, std::sin(a) * kRadius};
            float rr = r.Range(0.55f, 0.85f);
            vec4 c = (k == 0) ? kSnowDeep : glm::mix(kSnow, kSnowShade, r.Range(0.0f, 0.7f));
            b.Sphere(p, vec3(rr), 3, 7, c);
        }
    }
    // The second argument is the run along the axis, not the end point. At radius 1.08 the core
    // fills the space between the lumps, which are centred at 1.2.
    b.Cylinder({-half, 0, 0}, {width, 0, 0}, kRadius * 0.9f, 10, kSnowShade);
    return b.Build();
}

MeshPtr BuildCrack(int variant) {
    ModelNoise r(uint32_t(71 + variant));
    MeshBuilder b;
    constexpr int kSteps = 9;
    constexpr float kLength = 6.0f;
    vec3 prev{-kLength * 0.5f, r.Range(-0.3f, 0.3f), 0};
    for (int i = 1; i <= kSteps; ++i) {
        vec3 next{-kLength * 0.5f + kLength * float(i) / float(kSteps), r.Range(-0.45f, 0.45f), 0};
        float w = 0.12f + 0.14f * std::sin(kPi * float(i) / float(kSteps));
        // The segment turned by 90 degrees, then scaled to half the gap's width. x advances by 6/9
        // at each step, so the vector is never zero and can be normalized.
        vec3 n{-(next.y - prev.y), next.x - prev.x, 0};
        n = glm::normalize(n) * w;
        // The pale broken edge first, the dark gap on top.
        Decal(b, prev - n * 2.2f, next - n * 2.2f, next + n * 2.2f, kCrackEdge);
        Decal(b, prev - n * 2.2f, next + n * 2.2f, prev + n * 2.2f, kCrackEdge);
        vec3 lift{0, 0, -0.01f};
        b.TriangleOutward(prev - n + lift, next - n + lift, next + n + lift, prev + vec3(0, 0, 1), kCrack);
        b.TriangleOutward(prev - n + lift, next + n + lift, prev + n + lift, prev + vec3(0, 0, 1), kCrack);
        // A side branch now and then.
        if (i % 3 == 1) {
            // i is 1, 4 or 7 here, so the branches go toward +Y, -Y and +Y in turn.
            vec3 tip = next + vec3(r.Range(-0.4f, 0.4f), r.Range(0.6f, 1.1f) * (i % 2 ? 1.0f : -1.0f), 0);
            b.TriangleOutward(next - n * 0.6f + lift, next + n * 0.6f + lift, tip + lift,
                              next + vec3(0, 0, 1), kCrack);
        }
        prev = next;
    }
    // Snow slabs lifted along the crack.
    for (int i = 0; i < 3; ++i) {
        vec3 at{r.Range(-kLength * 0.4f, kLength * 0.4f), r.Range(0.4f, 0.8f), -0.12f};
        b.Box(at, {r.Range(0.5f, 0.9f), 0.4f, 0.22f}, kSnowShade,
              glm::angleAxis(r.Range(-0.3f, 0.3f), vec3(0, 0, 1)));
    }
    return b.Build();
}

RiggedMesh BuildYeti() {
    ModelNoise r(83);
    RiggedMeshBuilder rb;
    MeshBuilder& b = rb.builder();
    // Legs and big feet.
    for (float x : {-0.5f, 0.5f}) {
        // Part decides which piece of the rig the shapes added next belong to, so it has to come
        // before them. A shape moved across such a call changes limbs.
        rb.Part(x < 0 ? kYetiLegL : kYetiLegR);
        b.Frustum({x, 0.05f, 0}, {0, 0, -1.1f}, 0.36f, 0.42f, 8, kFurShade);
        b.Sphere({x, -0.25f, -0.12f}, {0.34f, 0.5f, 0.14f}, 3, 7, kYetiSkinDark);
        for (float t : {-0.15f, 0.0f, 0.15f})
            b.Cone({x + t, -0.7f, -0.08f}, {0, -0.16f, 0.02f}, 0.05f, 4, kClaw);
    }
    // The torso: a big furry barrel with a lighter belly.
    rb.Part(kYetiTorso);
    vec3 torso{0, 0.05f, -1.8f};
    vec3 torsoR{1.1f, 0.85f, 1.05f};
    b.Sphere(torso, torsoR, 5, 10, kFur);
    b.Sphere({0, -0.55f, -1.6f}, {0.7f, 0.35f, 0.75f}, 4, 8, kFurShade);
    // Tufts of fur all over the body.
    for (int i = 0; i < 36; ++i) {
        // th is measured from straight up. The range 0.35 to 2.6 leaves bare the crown, where the
        // head sits, and the underside between the legs.
        float th = r.Range(0.35f, 2.6f), ph = r.Range(0.0f, 2 * kPi);
        vec3 d{std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), -std::cos(th)};
        Tuft(b, torso + d * torsoR, d, r.Range(0.25f, 0.4f), i % 4 ? kFur : kFurShade);
    }
    // The head, sunk into the shoulders, with its blue face toward -Y.
    rb.Part(kYetiHead);
    vec3 head{0, -0.15f, -2.95f};
    b.Sphere(head, {0.62f, 0.55f, 0.58f}, 4, 9, kFur);
    for (int i = 0; i < 10; ++i) {
        float ph = r.Range(0.0f, 2 * kPi);
        // The added 0.2 shifts the ring of tufts toward the back, away from the face. The fixed z
        // keeps d from being zero when it is normalized.
        vec3 d{std::cos(ph) * 0.7f, std::sin(ph) * 0.5f + 0.2f, -0.55f};
        Tuft(b, head + d * 0.6f, glm::normalize(d), 0.28f, kFur);
    }
    // The face is tipped up, roaring at the sky, so the camera above sees it.
    b.Sphere({0, -0.45f, -3.1f}, {0.44f, 0.26f, 0.38f}, 3, 8, kYetiSkin);
    b.Box({0, -0.5f, -3.42f}, {0.6f, 0.22f, 0.08f}, kYetiSkinDark); // brow
    for (float x : {-0.17f, 0.17f}) {
        b.Sphere({x, -0.6f, -3.27f}, {0.11f, 0.06f, 0.1f}, 3, 6, kEyeWhite);
        b.Box({x, -0.66f, -3.27f}, {0.07f, 0.02f, 0.07f}, kPupil);
    }
    b.Box({0, -0.66f, -2.98f}, {0.42f, 0.08f, 0.22f}, kMouth);
    for (float x : {-0.14f, 0.14f})
        b.Cone({x, -0.7f, -3.08f}, {0, 0, 0.14f}, 0.045f, 4, kTooth);
    for (float x : {-0.05f, 0.05f})
        b.Cone({x, -0.7f, -2.88f}, {0, 0, -0.09f}, 0.035f, 4, kTooth);
    // Arms raised to the sides, with dark hands and claws.
    for (float side : {-1.0f, 1.0f}) {
        vec3 shoulder{side * 1.0f, -0.05f, -2.35f};
        // The shoulder is at z = -2.35, the elbow at -2.1 and the hand at -2.85, so the arm dips
        // and then rises above the shoulder. side mirrors x alone.
        vec3 elbow = shoulder + vec3(side * 0.55f, -0.2f, 0.25f);
        vec3 hand = elbow + vec3(side * 0.3f, -0.35f, -0.75f);
        rb.Part(side < 0 ? kYetiUpperArmL : kYetiUpperArmR);
        b.Frustum(shoulder, elbow - shoulder, 0.36f, 0.3f, 8, kFur);
        rb.Part(side < 0 ? kYetiLowerArmL : kYetiLowerArmR);
        b.Frustum(elbow, hand - elbow, 0.3f, 0.24f, 8, kFurShade);
        b.Sphere(hand, {0.25f, 0.22f, 0.25f}, 3, 7, kYetiSkinDark);
        for (float t : {-0.12f, 0.0f, 0.12f})
            b.Cone(hand + vec3(t, -0.15f, -0.12f), {0, -0.12f, -0.18f}, 0.04f, 4, kClaw);
        // Back to the upper arm, so that the elbow's tuft belongs to it and not to the lower arm.
        rb.Part(side < 0 ? kYetiUpperArmL : kYetiUpperArmR);
        Tuft(b, elbow + vec3(0, 0, 0.15f), {0, 0, 1}, 0.3f, kFur);
    }
    return rb.Build();
}

MeshPtr BuildBoulder(int variant) {
    ModelNoise r(uint32_t(97 + variant));
    MeshBuilder b;
    float h = variant == 0 ? 1.7f : 1.3f;
    // The widest ring lies 0.45 h up, with 0.45 h below it and 0.55 h above, so the crystal stands
    // on the snow and is h tall: 1.7 units for variant 0 and 1.3 for the other.
    b.Bipyramid({0, 0, -h * 0.45f}, {0.1f, 0.05f, -h * 0.55f}, 0.9f, h * 0.45f, 6, kIce);
    b.Bipyramid({0.55f, 0.2f, -h * 0.3f}, {0.2f, 0, -h * 0.35f}, 0.55f, h * 0.3f, 5, kIceDeep);
    b.Sphere({-0.3f, -0.3f, -0.1f}, {0.9f, 0.7f, 0.25f}, 3, 8, kSnow); // snow drifted at its foot
    (void)r;
    return b.Build();
}

MeshPtr BuildSnowball(float radius) {
    ModelNoise r(113);
    MeshBuilder b;
    // Centred on the origin instead of standing on the snow, so it can be turned in place.
    b.Sphere({0, 0, 0}, vec3(radius), 5, 10, kSnow);
    // Lumps and packed darker patches around it, so each turn shows.
    for (int i = 0; i < 10; ++i) {
        float th = r.Range(0.3f, 2.8f), ph = r.Range(0.0f, 2 * kPi);
        vec3 d{std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), -std::cos(th)};
        // Centred at 0.92 of the radius and up to 0.34 of it in size, the lumps reach out to 1.26,
        // so a ball of radius 1 looks larger than its number.
        b.Sphere(d * radius * 0.92f, vec3(radius * r.Range(0.22f, 0.34f)), 3, 6,
                 i % 2 ? kSnowShade : kSnowDeep);
    }
    // A band of packed snow around the rolling axis.
    b.Frustum({0, -radius * 0.08f, 0}, {0, radius * 0.16f, 0}, radius * 1.02f, radius * 1.02f, 12, kSnowShade,
              false);
    return b.Build();
}

RiggedMesh BuildGoat() {
    // Built at 1.4 times a real goat's size, so it reads at the camera's distance.
    constexpr float kScale = 1.4f;
    RiggedMeshBuilder rb;
    MeshBuilder& b = rb.builder();
    // Set before the first shape, since it scales those that follow. The measures below are for
    // the unscaled goat: its back at 1.08 ends up about 1.5 units high.
    b.SetTransform(glm::scale(glm::mat4(1), vec3(kScale)));
    // Legs with dark hooves.
    for (float x : {-0.17f, 0.17f})
        for (float y : {-0.42f, 0.38f}) {
            rb.Part(y < 0 ? (x < 0 ? kGoatFrontLegL : kGoatFrontLegR)
                          : (x < 0 ? kGoatHindLegL : kGoatHindLegR));
            b.Frustum({x, y, -0.08f}, {0, 0, -0.5f}, 0.07f, 0.09f, 5, kGoatShade, false);
            b.Box({x, y, -0.05f}, {0.12f, 0.14f, 0.1f}, kHoof);
        }
    // A shaggy body.
    rb.Part(kGoatBody);
    b.Sphere({0, 0, -0.78f}, {0.32f, 0.62f, 0.3f}, 4, 8, kGoatCoat);
    b.Box({0, 0.05f, -0.62f}, {0.5f, 0.9f, 0.22f}, kGoatShade); // the long fringe of the coat
    // Neck and head, horns sweeping back, and the beard.
    rb.Part(kGoatHead);
    b.Frustum({0, -0.5f, -0.85f}, {0, -0.18f, -0.3f}, 0.17f, 0.13f, 6, kGoatCoat, false);
    b.Sphere({0, -0.72f, -1.18f}, {0.15f, 0.24f, 0.15f}, 3, 7, kGoatCoat);
    b.Box({0, -0.92f, -1.12f}, {0.12f, 0.08f, 0.1f}, kGoatNose);
    b.Cone({0, -0.82f, -1.03f}, {0, -0.05f, 0.28f}, 0.07f, 5, kGoatCoat); // beard
    for (float x : {-0.08f, 0.08f}) {
        vec3 root{x, -0.66f, -1.3f};
        // The sideways offsets are multiples of x, so the two sides mirror each other and the
        // horns spread outward.
        vec3 mid = root + vec3(x * 0.6f, 0.14f, -0.16f);
        b.Frustum(root, mid - root, 0.05f, 0.04f, 5, kGoatHorn, false);
        b.Cone(mid, vec3(x * 0.5f, 0.2f, 0.04f), 0.04f, 5, kGoatHorn);
        b.Box({x * 1.6f, -0.84f, -1.24f}, {0.04f, 0.02f, 0.04f}, kPupil);                  // eyes
        b.Cone({x * 2.2f, -0.64f, -1.26f}, {x * 2.0f, 0.05f, 0.0f}, 0.04f, 4, kGoatShade); // ears
    }
    rb.Part(kGoatTail);
    b.Cone({0, 0.6f, -0.85f}, {0, 0.16f, -0.1f}, 0.07f, 5, kGoatCoat); // tail
    return rb.Build();
}

} // namespace

MeshPtr AvalancheWallModel(float width) {
    // Kept per thread, so games running on several threads need no lock. The drum has a cache of
    // its own, because in a shared one an equal width would return the wall.
    static thread_local std::vector<std::pair<float, MeshPtr>> cache;
    return CachedByWidth(cache, width, BuildWall);
}

MeshPtr AvalancheDrumModel(float width) {
    static thread_local std::vector<std::pair<float, MeshPtr>> cache;
    return CachedByWidth(cache, width, BuildDrum);
}

MeshPtr SnowCrackModel(int variant) {
    static thread_local std::array<MeshPtr, 4> cache;
    // In C++ the remainder keeps the sign of its left side, so 4 is added before the second one:
    // -1 becomes 3, and 5 becomes 1.
    size_t i = size_t(((variant % 4) + 4) % 4);
    if (!cache[i]) cache[i] = BuildCrack(int(i));
    return cache[i];
}

const RiggedMesh& YetiRiggedModel() {
    // Built at the first call on each thread and destroyed when that thread ends, so the returned
    // reference must not be used beyond it.
    static thread_local const RiggedMesh m = BuildYeti();
    return m;
}

MeshPtr YetiBodyModel() {
    return YetiRiggedModel().mesh;
}

MeshPtr IceBoulderModel(int variant) {
    static thread_local std::array<MeshPtr, 2> cache;
    size_t i = size_t(((variant % 2) + 2) % 2);
    if (!cache[i]) cache[i] = BuildBoulder(int(i));
    return cache[i];
}

MeshPtr RollingSnowballModel(float radius) {
    // The radius takes the place of the width as the key.
    static thread_local std::vector<std::pair<float, MeshPtr>> cache;
    return CachedByWidth(cache, radius, BuildSnowball);
}

const RiggedMesh& GoatRiggedModel() {
    static thread_local const RiggedMesh m = BuildGoat();
    return m;
}

// The same mesh as the rigged model's, for callers that do not need the parts.
MeshPtr MountainGoatModel() {
    return GoatRiggedModel().mesh;
}

} // namespace sl
