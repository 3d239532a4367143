// The mesh builder's primitives: closed, flat-shaded, and every face turned outward, which is what
// the renderer's back-face culling relies on to draw the outside of a model and not its inside.
#include "engine/render/MeshBuilder.h"
#include "course/CourseModels.h"
#include "hazards/HazardModels.h"
#include "skier/SkierModels.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

namespace sl {
namespace {

// For a convex solid around `center`: each triangle's stored normal agrees with its winding and
// points away from the centre.
void ExpectOutwardFaces(const Mesh& m, glm::vec3 center, const char* what) {
    ASSERT_EQ(m.indices.size() % 3, 0u) << what;
    ASSERT_FALSE(m.indices.empty()) << what;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const Vertex& a = m.vertices[m.indices[i]];
        const Vertex& b = m.vertices[m.indices[i + 1]];
        const Vertex& c = m.vertices[m.indices[i + 2]];
        glm::vec3 wound = glm::normalize(glm::cross(b.position - a.position, c.position - a.position));
        EXPECT_GT(glm::dot(wound, a.normal), 0.999f) << what << " triangle " << i / 3;
        EXPECT_EQ(a.normal, b.normal) << what;
        glm::vec3 mid = (a.position + b.position + c.position) / 3.0f;
        EXPECT_GT(glm::dot(wound, mid - center), 0.0f) << what << " triangle " << i / 3 << " faces inward";
    }
}

// Closed: every edge is shared by exactly two triangles, walked once each way.
void ExpectClosed(const Mesh& m, const char* what) {
    auto key = [](glm::vec3 p) {
        return std::make_tuple(std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f));
    };
    using K = decltype(key(glm::vec3()));
    std::map<std::pair<K, K>, int> edges;
    for (size_t i = 0; i < m.indices.size(); i += 3)
        for (int e = 0; e < 3; ++e) {
            K p = key(m.vertices[m.indices[i + size_t(e)]].position);
            K q = key(m.vertices[m.indices[i + size_t((e + 1) % 3)]].position);
            ++edges[{p, q}];
        }
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1) << what << ": an edge walked twice the same way";
        auto back = edges.find({edge.second, edge.first});
        EXPECT_TRUE(back != edges.end()) << what << ": an open edge";
    }
}

struct Primitive {
    const char* name;
    std::function<void(MeshBuilder&)> add;
    glm::vec3 center;
};

TEST(MeshBuilder, ConvexPrimitivesAreClosedAndFaceOutward) {
    glm::quat turned = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3)));
    const Primitive cases[] = {
        {"box",
         [](MeshBuilder& b) {
             b.Box({1, 2, 3}, {2, 1, 0.5f}, glm::vec4(1));
         },
         {1, 2, 3}},
        {"turned box",
         [&](MeshBuilder& b) {
             b.Box({0, 0, 0}, {1, 1, 1}, glm::vec4(1), turned);
         },
         {0, 0, 0}},
        {"cone up",
         [](MeshBuilder& b) {
             b.Cone({0, 0, 0}, {0, 0, -2}, 1, 7, glm::vec4(1));
         },
         {0, 0, -0.5f}},
        {"cone sideways",
         [](MeshBuilder& b) {
             b.Cone({0, 0, 0}, {3, 0, 0}, 0.5f, 5, glm::vec4(1));
         },
         {1, 0, 0}},
        {"cylinder",
         [](MeshBuilder& b) {
             b.Cylinder({0, 0, 0}, {0, 1, 1}, 0.3f, 8, glm::vec4(1));
         },
         {0, 0.5f, 0.5f}},
        {"frustum",
         [](MeshBuilder& b) {
             b.Frustum({0, 0, 0}, {0, 0, 1}, 1, 0.4f, 6, glm::vec4(1));
         },
         {0, 0, 0.4f}},
        {"sphere",
         [](MeshBuilder& b) {
             b.Sphere({2, 0, 0}, {1, 0.5f, 2}, 4, 7, glm::vec4(1));
         },
         {2, 0, 0}},
        {"gem",
         [](MeshBuilder& b) {
             b.Bipyramid({0, 0, 0}, {0, 0, -0.3f}, 0.3f, 0.5f, 6, glm::vec4(1));
         },
         {0, 0, 0}},
    };
    for (const Primitive& p : cases) {
        MeshBuilder b;
        p.add(b);
        MeshPtr m = b.Build();
        ExpectOutwardFaces(*m, p.center, p.name);
        ExpectClosed(*m, p.name);
    }
}

TEST(MeshBuilder, TransformAndAppendPlaceCopiesWithoutTurningThemInsideOut) {
    MeshBuilder part;
    part.Box({0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1});
    MeshPtr box = part.Build();
    EXPECT_EQ(box->indices.size(), 36u);

    MeshBuilder b;
    glm::mat4 m = glm::translate(glm::mat4(1), {5, 0, 0}) * glm::rotate(glm::mat4(1), 1.0f, {0, 0, 1});
    b.Append(*box, m, {0.5f, 1, 1, 1});
    MeshPtr placed = b.Build();
    ASSERT_EQ(placed->indices.size(), 36u);
    ExpectOutwardFaces(*placed, {5, 0, 0}, "appended box");
    EXPECT_FLOAT_EQ(placed->vertices[0].color.r, 0.5f);
    // Build hands the mesh over and starts afresh.
    EXPECT_EQ(b.triangleCount(), 0u);
    EXPECT_NE(placed->id, box->id);
}

TEST(Models, StandOnTheSnowAndRiseAboveIt) {
    // Above the snow is -Z: standing models reach z = 0 at their feet and go negative, never below.
    struct Case {
        const char* name;
        MeshPtr mesh;
        float height; // units, as documented (trees match their colliders)
        float sunk;   // units it may reach into the snow
    };
    const Case cases[] = {{"skier", SkierModel(0), 1.9f, 0},      {"small tree", TreeModel(0), 2.2f, 0},
                          {"medium tree", TreeModel(1), 3.4f, 0}, {"tall tree", TreeModel(2), 4.8f, 0},
                          {"rock", RockModel(1), 0.8f, 0.4f},     {"yeti", YetiBodyModel(), 3.3f, 0.05f},
                          {"goat", MountainGoatModel(), 2.1f, 0}};
    for (const Case& c : cases) {
        float top = 0, bottom = -1e9f;
        for (const Vertex& v : c.mesh->vertices) {
            top = std::min(top, v.position.z);
            bottom = std::max(bottom, v.position.z);
        }
        EXPECT_LE(bottom, c.sunk + 0.01f) << c.name << " sinks into the snow";
        EXPECT_GE(bottom, -0.05f) << c.name << " floats above the snow";
        EXPECT_NEAR(-top, c.height, c.height * 0.12f) << c.name;
    }
}

TEST(Models, GroundSegmentsMeetWithoutASeam) {
    // The uphill and downhill rows are flat at z = 0 and straight, so any two segments line up.
    MeshPtr a = GroundSegmentModel(24, 52.1f, 3), b = GroundSegmentModel(24, 52.1f, 4);
    for (const MeshPtr& m : {a, b}) {
        float deepest = 0;
        for (const Vertex& v : m->vertices) {
            EXPECT_GE(v.position.z, 0.0f); // bumps only go down into the snow
            deepest = std::max(deepest, v.position.z);
            if (std::abs(std::abs(v.position.y) - 52.1f / 2) < 1e-3f) {
                EXPECT_NEAR(v.position.z, 0.0f, 1e-5f);
            }
            EXPECT_LE(std::abs(v.position.x), 12.0f + 1e-4f);
            EXPECT_LE(std::abs(v.position.y), 52.1f / 2 + 1e-4f);
        }
        EXPECT_GT(deepest, 0.05f) << "the snow has no bumps at all";
        for (const Vertex& v : m->vertices)
            EXPECT_LT(v.normal.z, 0.0f) << "a ground face looks down into the snow";
    }
}

TEST(Models, SameArgumentsShareOneMesh) {
    EXPECT_EQ(SkierModel(3).get(), SkierModel(3).get());
    EXPECT_EQ(SkierModel(1).get(), SkierModel(1 + kSkierLookCount).get());
    EXPECT_NE(SkierModel(0).get(), SkierModel(1).get());
    EXPECT_EQ(TreeModel(2).get(), TreeModel(7).get()); // sizes clamp
    EXPECT_EQ(GroundSegmentModel(24, 52.1f, 9).get(), GroundSegmentModel(24, 52.1f, 9).get());
    EXPECT_NE(GroundSegmentModel(24, 52.1f, 9).get(), GroundSegmentModel(24, 52.1f, 10).get());
}

} // namespace
} // namespace sl
