#include "skier/SkierModels.h"

#include "engine/render/MeshBuilder.h"

#include <array>
#include <glm/gtc/matrix_transform.hpp>

namespace sl {

namespace {

using glm::vec3;
using glm::vec4;

constexpr vec4 kSkin{0.96f, 0.76f, 0.60f, 1};
constexpr vec4 kGoggles{0.10f, 0.12f, 0.16f, 1};
constexpr vec4 kLens{0.95f, 0.62f, 0.15f, 1};
constexpr vec4 kPole{0.25f, 0.25f, 0.28f, 1};
constexpr vec4 kWhite{0.97f, 0.97f, 0.97f, 1};
constexpr vec4 kBlack{0.08f, 0.08f, 0.10f, 1};

vec4 Rgb(const float c[3]) {
    return {c[0], c[1], c[2], 1};
}

constexpr std::array<SkierLook, kSkierLookCount> kLooks{{
    {{0.92f, 0.20f, 0.18f}, {0.15f, 0.20f, 0.35f}, {0.98f, 0.85f, 0.15f}}, // red jacket, yellow hat
    {{0.15f, 0.50f, 0.95f}, {0.20f, 0.22f, 0.26f}, {0.95f, 0.30f, 0.55f}}, // blue jacket, pink hat
    {{0.30f, 0.75f, 0.30f}, {0.35f, 0.25f, 0.18f}, {0.95f, 0.55f, 0.10f}}, // green jacket, orange hat
    {{0.60f, 0.30f, 0.85f}, {0.12f, 0.12f, 0.16f}, {0.20f, 0.85f, 0.85f}}, // purple jacket, teal hat
    {{0.98f, 0.60f, 0.10f}, {0.25f, 0.30f, 0.55f}, {0.90f, 0.15f, 0.20f}}, // orange jacket, red hat
}};

MeshPtr BuildSkier(int look) {
    const SkierLook& l = kLooks[size_t(look)];
    vec4 jacket = Rgb(l.jacket), trousers = Rgb(l.trousers), hat = Rgb(l.hat);
    MeshBuilder b;
    // Skis along Y with their tips turned up a little at the downhill end (the way the skier faces).
    for (float x : {-0.17f, 0.17f}) {
        b.Box({x, 0.1f, -0.025f}, {0.13f, 1.55f, 0.05f}, hat);
        b.Box({x, -0.72f, -0.085f}, {0.13f, 0.22f, 0.05f}, hat,
              glm::angleAxis(glm::radians(-25.0f), vec3(1, 0, 0)));
        b.Box({x, 0.0f, -0.14f}, {0.17f, 0.30f, 0.18f}, kBlack); // boot
    }
    // Legs, slightly bent: shin then thigh.
    for (float x : {-0.17f, 0.17f}) {
        b.Frustum({x, 0.0f, -0.2f}, {0, -0.08f, -0.38f}, 0.09f, 0.1f, 6, trousers);
        b.Frustum({x, -0.08f, -0.56f}, {0, 0.1f, -0.34f}, 0.1f, 0.12f, 6, trousers);
    }
    // Torso leaning forward over the skis.
    glm::quat lean = glm::angleAxis(glm::radians(12.0f), vec3(1, 0, 0));
    b.Box({0, 0.02f, -1.15f}, {0.50f, 0.30f, 0.56f}, jacket, lean);
    b.Box({0, 0.0f, -0.9f}, {0.46f, 0.28f, 0.1f}, trousers); // belt line
    // Arms reaching forward and out to the poles.
    for (float side : {-1.0f, 1.0f}) {
        vec3 shoulder{side * 0.29f, -0.02f, -1.36f};
        vec3 hand{side * 0.42f, -0.36f, -0.95f};
        b.Frustum(shoulder, hand - shoulder, 0.08f, 0.065f, 6, jacket);
        b.Sphere(hand, vec3(0.07f), 2, 6, kBlack); // glove
        vec3 tip{side * 0.55f, 0.45f, -0.03f};
        b.Cylinder(hand, tip - hand, 0.02f, 4, kPole, false);
        b.Cylinder(tip + vec3(0, 0, -0.12f), {0, 0, 0.02f}, 0.07f, 6, kPole); // basket
    }
    // Head, goggles and a hat with a pompom: from above the hat is what the player sees most.
    vec3 head{0, -0.06f, -1.58f};
    b.Box({0, 0.0f, -1.43f}, {0.2f, 0.2f, 0.08f}, jacket); // collar
    b.Sphere(head, vec3(0.17f), 4, 8, kSkin);
    b.Box(head + vec3(0, -0.14f, 0.0f), {0.3f, 0.06f, 0.09f}, kGoggles);
    b.Box(head + vec3(0, -0.17f, 0.0f), {0.22f, 0.02f, 0.06f}, kLens);
    b.Frustum(head + vec3(0, 0, -0.06f), {0, 0, -0.2f}, 0.18f, 0.09f, 8, hat);
    b.Cylinder(head + vec3(0, 0, -0.05f), {0, 0, -0.07f}, 0.19f, 8, kWhite); // the hat's folded band
    b.Sphere(head + vec3(0, 0, -0.3f), vec3(0.075f), 3, 6, kWhite);
    return b.Build();
}

} // namespace

const SkierLook& SkierLookColors(int look) {
    return kLooks[size_t(((look % kSkierLookCount) + kSkierLookCount) % kSkierLookCount)];
}

MeshPtr SkierModel(int look) {
    static thread_local std::array<MeshPtr, kSkierLookCount> cache;
    int i = ((look % kSkierLookCount) + kSkierLookCount) % kSkierLookCount;
    if (!cache[size_t(i)]) cache[size_t(i)] = BuildSkier(i);
    return cache[size_t(i)];
}

} // namespace sl
