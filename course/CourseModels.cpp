#include "course/CourseModels.h"

#include "engine/render/MeshBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

namespace sl {

namespace {

using glm::vec3;
using glm::vec4;

constexpr float kPi = 3.14159265f;

// The palette: snow is never pure white so the sun can still lift the faces turned toward it.
constexpr vec4 kSnow{0.96f, 0.97f, 1.0f, 1};
constexpr vec4 kSnowShade{0.80f, 0.86f, 0.96f, 1};
constexpr vec4 kPine{0.13f, 0.45f, 0.30f, 1};
constexpr vec4 kPineDark{0.09f, 0.34f, 0.24f, 1};
constexpr vec4 kBark{0.42f, 0.27f, 0.16f, 1};
constexpr vec4 kRock{0.47f, 0.49f, 0.54f, 1};
constexpr vec4 kRockDark{0.36f, 0.37f, 0.42f, 1};
constexpr vec4 kGem{0.15f, 0.85f, 0.95f, 1};
constexpr vec4 kGemLight{0.70f, 1.0f, 1.0f, 1};
constexpr vec4 kRed{0.90f, 0.18f, 0.16f, 1};
constexpr vec4 kWhite{0.97f, 0.97f, 0.97f, 1};
constexpr vec4 kBlack{0.08f, 0.08f, 0.10f, 1};
constexpr vec4 kFence{1.0f, 0.45f, 0.10f, 1};

// The snow banks beyond the course's edges.
constexpr float kBankWidth = 16.0f; // units beyond each edge
constexpr float kBankHeight = 3.0f; // units above the course at the far side
constexpr float kWobble = 0.35f;    // units the bank's rise wanders along the slope
constexpr int kBankSteps = 4;       // facets across a bank

// A small deterministic generator for model variation, apart from the game's seeded random.
struct ModelRandom {
    uint32_t s;
    explicit ModelRandom(uint32_t seed) : s(seed * 2654435761u + 0x9e3779b9u) {}
    float Next() { // 0..1
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return float(s >> 8) / float(1u << 24);
    }
    float Range(float a, float b) { return a + (b - a) * Next(); }
};

// A cone whose base is a star (points at `radius`, notches at `notch` x radius), so that seen from
// above a tier of branches reads as a spiky crown rather than a disc.
void AddStarCone(MeshBuilder& b, vec3 base, float height, float radius, float notch, int points, float turn,
                 vec4 color) {
    vec3 tip = base + vec3(0, 0, -height);
    vec3 inside = base + vec3(0, 0, -height * 0.3f);
    int n = points * 2;
    for (int i = 0; i < n; ++i) {
        auto corner = [&](int k) {
            float a = turn + 2 * kPi * float(k) / float(n);
            float r = (k % 2) ? radius * notch : radius;
            return base + vec3(std::cos(a) * r, std::sin(a) * r, (k % 2) ? -height * 0.08f : 0.0f);
        };
        // No underside: it faces the snow (or the tier below) and is never seen.
        b.TriangleOutward(corner(i), corner(i + 1), tip, inside, color);
    }
}

// A snowy pine of the given height standing at `base`: a trunk and three tiers of branches, each
// tier turned against the one below and dusted with snow at its crown. Pines far off the course
// (`simple`) have fewer points and snow only on top: a fraction of the triangles, the same look.
void AddPine(MeshBuilder& b, vec3 base, float height, float hue, bool simple = false) {
    const int points = simple ? 5 : 7;
    vec4 needles = glm::mix(kPine, kPineDark, hue);
    vec4 lighter = glm::mix(needles, vec4(0.35f, 0.62f, 0.42f, 1), 0.35f);
    float trunk = height * 0.16f;
    b.Cylinder(base, {0, 0, -trunk}, height * 0.05f, 5, kBark, false);
    constexpr int kTiers = 3;
    float z = -trunk * 0.8f;
    float r = height * 0.36f;
    // Tier heights shrink by 0.8 and each starts 0.55 of the one below up it: the crown's tip then
    // lands exactly at `height`.
    float tierH = (height - trunk * 0.8f) / (0.55f + 0.55f * 0.8f + 0.64f);
    for (int i = 0; i < kTiers; ++i) {
        vec3 at = base + vec3(0, 0, z);
        float turn = float(i) * 0.45f + hue;
        AddStarCone(b, at, tierH, r, 0.62f, points, turn, i % 2 ? lighter : needles);
        // Snow lying on the tier's upper branches.
        if (!simple || i == kTiers - 1)
            AddStarCone(b, at + vec3(0, 0, -tierH * 0.5f), tierH * 0.5f, r * 0.5f, 0.6f, points, turn + 0.2f,
                        kSnow);
        z -= tierH * 0.55f;
        r *= 0.7f;
        tierH *= 0.8f;
    }
}

MeshPtr BuildTree(int size) {
    static constexpr float kHeights[3] = {2.2f, 3.4f, 4.8f};
    MeshBuilder b;
    AddPine(b, vec3(0), kHeights[size], size == 1 ? 0.4f : 0.0f);
    return b.Build();
}

// A lumpy boulder: a low sphere whose corners are pushed in and out, with snow on the faces that
// look up. Corners are shared between faces, so the surface stays closed.
void AddBoulder(MeshBuilder& b, vec3 center, vec3 radii, uint32_t seed, vec4 stone) {
    constexpr int kRings = 4, kSides = 7;
    ModelRandom r(seed);
    vec3 pts[kRings + 1][kSides];
    for (int i = 0; i <= kRings; ++i)
        for (int j = 0; j < kSides; ++j) {
            float theta = kPi * float(i) / float(kRings);
            float phi = 2 * kPi * (float(j) + (i % 2) * 0.5f) / float(kSides);
            float k = (i == 0 || i == kRings) ? 1.0f : r.Range(0.78f, 1.18f);
            vec3 d(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), -std::cos(theta));
            pts[i][j] = center + d * radii * k;
        }
    auto face = [&](vec3 a, vec3 c, vec3 d) {
        vec3 n = glm::normalize(glm::cross(c - a, d - a));
        if (glm::dot(n, (a + c + d) / 3.0f - center) < 0) n = -n;
        vec4 col = n.z < -0.72f ? kSnow : (n.z < -0.45f ? glm::mix(stone, kSnow, 0.35f) : stone);
        b.TriangleOutward(a, c, d, center, col);
    };
    for (int i = 0; i < kRings; ++i)
        for (int j = 0; j < kSides; ++j) {
            int k = (j + 1) % kSides;
            vec3 a = pts[i][j], c = pts[i][k], d = pts[i + 1][k], e = pts[i + 1][j];
            if (i > 0) face(a, c, d);
            if (i < kRings - 1) face(a, d, e);
        }
}

MeshPtr BuildRock(int variant) {
    MeshBuilder b;
    ModelRandom r(uint32_t(variant) * 31u + 7u);
    b.SetTransform(glm::rotate(glm::mat4(1), r.Range(0, kPi), vec3(0, 0, 1)));
    vec3 radii{r.Range(0.6f, 0.72f), r.Range(0.5f, 0.62f), r.Range(0.5f, 0.62f)};
    // Sunk a little into the snow, with a smaller stone leaning on it.
    AddBoulder(b, {0, 0, -radii.z * 0.55f}, radii, uint32_t(variant) + 3u, kRock);
    AddBoulder(b, {radii.x * 0.75f, radii.y * 0.35f, -0.15f}, radii * 0.5f, uint32_t(variant) + 11u,
               kRockDark);
    return b.Build();
}

MeshPtr BuildGem() {
    MeshBuilder b;
    b.Bipyramid({0, 0, 0}, {0, 0, -0.22f}, 0.26f, 0.38f, 6, kGem);
    // A lighter crown ring so the facets sparkle as the gem spins.
    b.Frustum({0, 0, -0.02f}, {0, 0, -0.06f}, 0.27f, 0.2f, 6, kGemLight, false);
    return b.Build();
}

// Depth of the snow below z = 0 (positive: a dip) at (x, y); v runs 0..1 along the segment.
struct Bumps {
    float phase[4];
    explicit Bumps(uint32_t seed) {
        ModelRandom r(seed);
        for (float& p : phase)
            p = r.Range(0, 2 * kPi);
    }
    float Depth(float x, float y, float v) const {
        constexpr float kAmplitude = 0.24f; // units
        float n = std::sin(x * 0.31f + phase[0]) * std::sin(y * 0.23f + phase[1]) +
                  0.45f * std::sin(x * 0.67f + y * 0.41f + phase[2]) +
                  0.25f * std::sin(y * 0.83f - x * 0.37f + phase[3]);
        float window = std::max(0.0f, std::sin(std::clamp(v, 0.0f, 1.0f) * kPi)); // flat at both ends
        return kAmplitude * window * (0.5f + 0.5f * std::clamp(n / 1.7f, -1.0f, 1.0f));
    }
};

MeshPtr BuildGround(float width, float length, uint32_t seed) {
    constexpr float kCell = 2.0f;    // units: facet size, small enough to show the bumps
    constexpr int kMaxCells = 32;    // per side: a wide backdrop gets bigger facets, not more of them
    constexpr float kJitter = 0.35f; // of a cell: corners wander so the facets do not read as a grid
    int nx = std::clamp(int(std::ceil(width / kCell)), 1, kMaxCells);
    int ny = std::clamp(int(std::ceil(length / kCell)), 1, kMaxCells);
    Bumps bumps(seed);
    ModelRandom r(seed ^ 0x5bd1e995u);
    std::vector<vec3> grid(size_t(nx + 1) * size_t(ny + 1));
    float cw = width / float(nx), cl = length / float(ny);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            float x = -width * 0.5f + cw * float(i);
            float y = -length * 0.5f + cl * float(j);
            // Edges stay straight and level so segments and the course border line up.
            if (i > 0 && i < nx) x += r.Range(-kJitter, kJitter) * cw;
            if (j > 0 && j < ny) y += r.Range(-kJitter, kJitter) * cl;
            float z = (i == 0 || i == nx) ? 0.0f : bumps.Depth(x, y, float(j) / float(ny));
            grid[size_t(j) * size_t(nx + 1) + size_t(i)] = vec3(x, y, z);
        }
    auto at = [&](int i, int j) { return grid[size_t(j) * size_t(nx + 1) + size_t(i)]; };
    MeshBuilder b;
    vec3 below{0, 0, 100}; // faces look up, away from a point deep in the snow
    // Deeper facets take a bluer shade, so the bumps read even where the light is flat.
    auto tri = [&](vec3 a, vec3 c, vec3 d) {
        float depth = (a.z + c.z + d.z) / 3.0f;
        vec4 col = glm::mix(kSnow, kSnowShade, std::clamp(depth / 0.24f, 0.0f, 1.0f) * 0.45f);
        b.TriangleOutward(a, c, d, vec3(a.x, a.y, below.z), col);
    };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            vec3 p00 = at(i, j), p10 = at(i + 1, j), p11 = at(i + 1, j + 1), p01 = at(i, j + 1);
            if ((i + j) % 2) {
                tri(p00, p10, p11);
                tri(p00, p11, p01);
            } else {
                tri(p00, p10, p01);
                tri(p10, p11, p01);
            }
        }
    return b.Build();
}

MeshPtr BuildFinishLine(float courseWidth) {
    MeshBuilder b;
    float half = courseWidth * 0.5f;
    constexpr float kPostHeight = 3.4f;
    for (float x : {-half, half}) {
        b.Cylinder({x, 0, 0}, {0, 0, -kPostHeight}, 0.15f, 8, kRed);
        b.Sphere({x, 0, -kPostHeight - 0.1f}, vec3(0.2f), 3, 8, kWhite);
    }
    // A chequered banner between the posts and a chequered stripe on the snow.
    constexpr int kSquares = 24;
    float sq = courseWidth / float(kSquares);
    for (int i = 0; i < kSquares; ++i) {
        float x = -half + sq * (float(i) + 0.5f);
        for (int row = 0; row < 2; ++row) {
            vec4 c = ((i + row) % 2) ? kBlack : kWhite;
            b.Box({x, 0, -kPostHeight + 0.35f + float(row) * 0.35f}, {sq, 0.06f, 0.35f}, c);
            b.Box({x, (float(row) - 0.5f) * sq, -0.01f}, {sq, sq, 0.02f}, c);
        }
    }
    return b.Build();
}

// A shadow painted on the snow, for meshes that carry their own (the renderer's soft shadows are
// for objects that move): a flat disc a shade bluer than the snow, pushed along the sunlight and
// laid on the surface `height` gives (world z of the snow at x, y).
template <typename H> void AddGroundShadow(MeshBuilder& b, vec3 at, float radius, H height) {
    constexpr vec4 kShadow{0.74f, 0.80f, 0.93f, 1};
    constexpr int kSides = 9;
    constexpr float kLift = 0.06f; // units above the facets, which run a little under the curve
    vec3 c = at + vec3(radius * 0.45f, -radius * 0.4f, 0);
    auto onSnow = [&](vec3 p) { return vec3(p.x, p.y, height(p.x, p.y) - kLift); };
    for (int i = 0; i < kSides; ++i) {
        float a0 = 2 * kPi * float(i) / kSides, a1 = 2 * kPi * float(i + 1) / kSides;
        vec3 p0 = c + vec3(std::cos(a0), std::sin(a0) * 0.8f, 0) * radius;
        vec3 p1 = c + vec3(std::cos(a1), std::sin(a1) * 0.8f, 0) * radius;
        vec3 m = onSnow(c);
        b.TriangleOutward(m, onSnow(p0), onSnow(p1), m + vec3(0, 0, 1), kShadow);
    }
}

MeshPtr BuildScenery(uint32_t seed, float courseWidth, float length) {
    constexpr float kFenceSpacing = 4.0f; // units between the edge posts
    ModelRandom r(seed);
    MeshBuilder b;
    float half = courseWidth * 0.5f;
    int ny = std::max(1, int(std::ceil(length / 4.0f)));
    constexpr int kNx = kBankSteps;
    for (float side : {-1.0f, 1.0f}) {
        // World z of the bank at (x, y): rising from the course edge, level along Y at both ends.
        auto bank = [&](float x, float y) {
            float u = std::clamp((std::abs(x) - half) / kBankWidth, 0.0f, 1.0f);
            float v = std::clamp((y + length * 0.5f) / length, 0.0f, 1.0f);
            float wobble = kWobble * std::sin(y * 0.4f + side * 2.0f + float(seed % 97u)) * std::sin(v * kPi);
            return -(kBankHeight * u * u + wobble * u);
        };
        auto at = [&](int i, int j) {
            float x = side * (half + kBankWidth * float(i) / float(kNx));
            float y = -length * 0.5f + length * float(j) / float(ny);
            return vec3(x, y, bank(x, y));
        };
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < kNx; ++i) {
                vec3 a = at(i, j), c = at(i + 1, j + 1);
                vec3 p10 = at(i + 1, j), p01 = at(i, j + 1);
                vec4 col = glm::mix(kSnow, kSnowShade, 0.2f + 0.3f * float(i) / float(kNx));
                vec3 below{a.x, a.y, 100};
                b.TriangleOutward(a, p10, c, below, col);
                b.TriangleOutward(a, c, p01, below, col);
            }
        // A net fence along the edge so the player sees where the course ends: posts, and an
        // orange band between them, with a painted stripe on the snow below.
        float fx = side * (half + 0.35f);
        for (float y = -length * 0.5f + kFenceSpacing * 0.5f; y < length * 0.5f; y += kFenceSpacing) {
            b.Cylinder({fx, y, 0}, {0, 0, -1.1f}, 0.11f, 6, kFence, true);
            b.Cylinder({fx, y, -1.1f}, {0, 0, -0.14f}, 0.12f, 6, kWhite, true);
        }
        b.Box({fx, 0, -0.8f}, {0.12f, length, 0.24f}, kFence);
        b.Box({side * (half + 0.12f), 0, -0.01f}, {0.14f, length, 0.02f}, glm::mix(kFence, kSnow, 0.55f));
        // Pines on the bank, denser farther out, each with its shadow.
        int trees = 9 + int(r.Next() * 4);
        for (int t = 0; t < trees; ++t) {
            float u = 0.12f + 0.85f * std::sqrt(r.Next());
            float y = r.Range(-length * 0.5f + 1, length * 0.5f - 1);
            float x = side * (half + u * kBankWidth);
            float height = r.Range(2.4f, 5.0f);
            AddGroundShadow(b, {x, y, 0}, height * 0.3f, bank);
            AddPine(b, {x, y, bank(x, y) + 0.1f}, height, r.Next(), true);
        }
        // A few rocks poking out of the bank.
        for (int k = 0; k < 3; ++k) {
            float x = side * (half + r.Range(0.2f, 0.9f) * kBankWidth);
            float y = r.Range(-length * 0.5f + 1, length * 0.5f - 1);
            vec3 radii{r.Range(0.5f, 0.9f), r.Range(0.4f, 0.8f), 0.5f};
            AddBoulder(b, {x, y, bank(x, y) - radii.z * 0.4f}, radii, seed * 7u + uint32_t(k), kRock);
        }
    }
    return b.Build();
}

template <size_t N, typename F> MeshPtr Cached(std::array<MeshPtr, N>& cache, size_t i, F build) {
    if (!cache[i]) cache[i] = build();
    return cache[i];
}

} // namespace

MeshPtr TreeModel(int size) {
    static thread_local std::array<MeshPtr, 3> cache;
    int i = std::clamp(size, 0, 2);
    return Cached(cache, size_t(i), [&] { return BuildTree(i); });
}

MeshPtr RockModel(int variant) {
    static thread_local std::array<MeshPtr, 3> cache;
    int i = ((variant % 3) + 3) % 3;
    return Cached(cache, size_t(i), [&] { return BuildRock(i); });
}

MeshPtr GemModel() {
    static thread_local MeshPtr m = BuildGem();
    return m;
}

MeshPtr GroundSegmentModel(float width, float length, uint32_t seed) {
    // A handful of distinct grounds is plenty; keep every one asked for, they are few.
    struct Entry {
        float width, length;
        uint32_t seed;
        MeshPtr mesh;
    };
    static thread_local std::vector<Entry> cache;
    for (const Entry& e : cache)
        if (e.width == width && e.length == length && e.seed == seed) return e.mesh;
    cache.push_back({width, length, seed, BuildGround(width, length, seed)});
    return cache.back().mesh;
}

MeshPtr FinishLineModel(float courseWidth) {
    static thread_local std::vector<std::pair<float, MeshPtr>> cache;
    for (auto& [w, m] : cache)
        if (w == courseWidth) return m;
    cache.emplace_back(courseWidth, BuildFinishLine(courseWidth));
    return cache.back().second;
}

float SceneryBankRise(float beyondEdge) {
    // The bank's facets are flat between their corners, so the rise is followed facet by facet.
    auto corner = [](float u) { return kBankHeight * u * u + kWobble * u; };
    const float t = std::clamp(beyondEdge / kBankWidth, 0.0f, 1.0f) * float(kBankSteps);
    const float i = std::min(std::floor(t), float(kBankSteps - 1));
    const float a = corner(i / float(kBankSteps)), b = corner((i + 1) / float(kBankSteps));
    return a + (b - a) * (t - i);
}

MeshPtr SceneryModel(uint32_t seed, float courseWidth, float length) {
    struct Entry {
        uint32_t seed;
        float width, length;
        MeshPtr mesh;
    };
    static thread_local std::vector<Entry> cache;
    for (const Entry& e : cache)
        if (e.seed == seed && e.width == courseWidth && e.length == length) return e.mesh;
    cache.push_back({seed, courseWidth, length, BuildScenery(seed, courseWidth, length)});
    return cache.back().mesh;
}

} // namespace sl
