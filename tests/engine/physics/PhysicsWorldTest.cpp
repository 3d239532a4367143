// The physics world as the game uses it: trigger enters between moving and static colliders, rays by
// layer mask, pooled (inactive) objects out of the world, and bodies switched to physics.
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Keeps the tags of entered colliders in order, so comparing the whole list catches a missing,
// repeated or misplaced enter.
struct Contacts : Component {
    std::vector<std::string> seen;
    void OnTriggerEnter(Collider& other) override { seen.push_back(other.gameObject().tag()); }
};

struct World : ::testing::Test {
    test::TestEngine t;
    // Makes a collider without a Rigidbody, which is the static kind in these tests. The size is
    // the full extent: a depth of 0.5 centred at z = 1 has its near face at 0.75.
    GameObject& Box(const char* name, const char* tag, glm::vec3 pos, glm::vec3 size, bool trigger,
                    int layer = 0) {
        GameObject* go = nullptr;
        t->Build([&] {
            go = &t->CreateObject(name);
            go->SetTag(tag);
            go->SetLayer(layer);
            go->transform().SetPosition(pos);
            Collider& c = go->AddComponent<Collider>();
            c.size = size;
            c.isTrigger = trigger;
        });
        return *go;
    }
    // A trigger sphere with a kinematic body and no gravity, so it goes where its transform is
    // put. Contacts sits on this object and so records what the skier enters.
    GameObject& Mover(glm::vec3 pos) {
        GameObject* go = nullptr;
        t->Build([&] {
            go = &t->CreateObject("skier");
            go->SetTag("Player");
            go->transform().SetPosition(pos);
            Collider& c = go->AddComponent<Collider>();
            c.shape = Collider::Shape::Sphere;
            c.radius = 0.4f;
            c.isTrigger = true;
            go->AddComponent<Rigidbody>().Configure(true, false);
            go->AddComponent<Contacts>();
        });
        return *go;
    }
};

TEST_F(World, AKinematicMoverEntersStaticTriggersOnceEachAsItPassesThem) {
    Box("tree", "tree", {0, -5, 0}, {1, 1, 1}, true);
    Box("spawn", "SpawnGround", {0, -10, 0}, {20, 1, 4}, true);
    GameObject& skier = Mover({0, 0, 0});
    // Ninety steps of 0.2 carry the skier from y = 0 to -18, past both triggers. With radius 0.4
    // it overlaps the one-unit tree for about 1.8 units, or nine frames, and still may report it
    // only once.
    for (int i = 0; i < 90; ++i) {
        skier.transform().Translate({0, -0.2f, 0});
        t.Frames(1);
    }
    EXPECT_EQ(skier.GetComponent<Contacts>()->seen, std::vector<std::string>({"tree", "SpawnGround"}));
}

TEST_F(World, AStaticColliderMovedByTheGameIsFoundWhereItWasMoved) {
    GameObject& seg = Box("segment", "SpawnGround", {0, 100, 0}, {4, 4, 4}, true);
    GameObject& skier = Mover({0, 0, 0});
    t.Frames(2);
    EXPECT_TRUE(skier.GetComponent<Contacts>()->seen.empty());
    // The segment has no body, and the skier doesn't move either. Changing the transform alone
    // must bring the collider to its new place in the physics world by the next frame.
    seg.transform().SetPosition({0, 0, 0}); // a pooled segment placed under the skier
    t.Frames(1);
    EXPECT_EQ(skier.GetComponent<Contacts>()->seen, std::vector<std::string>({"SpawnGround"}));
}

TEST_F(World, InactiveObjectsLeaveTheWorldAndReportAgainWhenBack) {
    GameObject& tree = Box("tree", "tree", {0, 0, 0}, {2, 2, 2}, true);
    GameObject& skier = Mover({0, 0, 0});
    t.Frames(1);
    tree.SetActive(false);
    t.Frames(1);
    // The ray passes 0.8 from the centre on both axes. That is inside the tree's half size of 1
    // but outside the skier's 0.4 radius, so the tree alone could stop it, and a miss shows that
    // it has left the world.
    EXPECT_FALSE(t->physics().Raycast({0.8f, 0.8f, -5}, {0, 0, 1}, 10, kAllLayers)); // beside the skier
    tree.SetActive(true);
    t.Frames(1);
    EXPECT_EQ(skier.GetComponent<Contacts>()->seen, std::vector<std::string>({"tree", "tree"}));
}

TEST_F(World, RaysSeeOnlyTheLayersInTheirMask) {
    constexpr int kGround = 8, kObstacles = 3;
    Box("ground", "Untagged", {0, 0, 1}, {24, 52, 0.5f}, false, kGround);
    // The rock spans z from 0.05 to 0.55, in front of the ground at 0.75. The first ray passes
    // through it, which shows the mask at work. The rock is a trigger, and the second ray hits it
    // all the same.
    Box("rock", "Obstacle", {0, 0, 0.3f}, {1, 1, 0.5f}, true, kObstacles);
    RaycastHit hit;
    // From just above the snow (-Z is up), straight into it.
    ASSERT_TRUE(t->physics().Raycast({0, 0, -0.5f}, {0, 0, 1}, 1.5f, LayerBit(kGround), &hit));
    EXPECT_EQ(hit.collider->gameObject().name(), "ground");
    EXPECT_NEAR(hit.point.z, 0.75f, 1e-3);
    ASSERT_TRUE(t->physics().Raycast({0, 0, -0.5f}, {0, 0, 1}, 1.5f, LayerBit(kObstacles), &hit));
    EXPECT_EQ(hit.collider->gameObject().name(), "rock");
    EXPECT_FALSE(t->physics().Raycast({30, 0, -0.5f}, {0, 0, 1}, 1.5f, LayerBit(kGround)))
        << "beyond the course edge there is no ground";
    // From z = -3 a ray of length 1.5 ends at -1.5, well before the ground. The rays from -0.5
    // reach z = 1.
    EXPECT_FALSE(t->physics().Raycast({0, 0, -3.0f}, {0, 0, 1}, 1.5f, LayerBit(kGround))) << "too short";
}

TEST_F(World, AKnockedDownBodyFallsDownTheSlopeAndTakesImpulses) {
    Box("ground", "Untagged", {0, -20, 1}, {40, 80, 0.5f}, false, 8);
    GameObject& skier = Mover({0, 0, 0});
    skier.GetComponent<Collider>()->isTrigger = false;
    // The collider was created as a trigger. Rebuild applies the changed field, and without it the
    // ground would not hold the skier.
    skier.GetComponent<Collider>()->Rebuild();
    Rigidbody& rb = *skier.GetComponent<Rigidbody>();
    t.Frames(1);
    // The body has to be dynamic before the push, because a kinematic one doesn't respond to
    // forces. The velocity is read with no frame in between, so a VelocityChange must act at once
    // and regardless of mass.
    rb.SetKinematic(false);
    rb.SetUseGravity(true);
    rb.AddForce({-5, -4, -0.1f}, Rigidbody::ForceMode::VelocityChange);
    EXPECT_NEAR(rb.velocity().x, -5, 1e-4);
    t.Frames(60);
    glm::vec3 p = skier.transform().position();
    EXPECT_LT(p.x, -2.0f);
    EXPECT_LT(p.y, -3.0f) << "gravity pulls down the slope";
    // The ground's face is at z = 0.75, so a sphere of radius 0.4 rests with its centre near 0.35.
    // A centre beyond 0.9 would mean it had sunk through.
    EXPECT_LT(p.z, 0.9f) << "the ground holds it";
    rb.SetKinematic(true);
    rb.SetUseGravity(false);
    // Taken while the body still had speed a moment ago, so this also checks that the old velocity
    // doesn't carry it on.
    glm::vec3 held = skier.transform().position();
    t.Frames(30);
    EXPECT_NEAR(glm::distance(held, skier.transform().position()), 0, 1e-4) << "kinematic again: stays put";
}

} // namespace
} // namespace sl

namespace sl {
namespace {

// A bare count is enough here: 0 means the trigger was missed and 2 means it was reported twice.
struct Counter : Component {
    int enters = 0;
    void OnTriggerEnter(Collider&) override { ++enters; }
};

// A skier-sized capsule carving through thin triggers at run speeds enters each exactly once.
TEST(WorldContacts, ACapsulePassingThroughAThinTriggerEntersOnce) {
    const float speeds[] = {0.1f, 0.21f, 0.35f}; // units per frame
    const float slants[] = {0.0f, 0.1f, 0.23f};  // sideways units per frame while carving
    for (float speed : speeds)
        for (float slant : slants)
            for (int offset = 0; offset < 8; ++offset) {
                // A new engine for each of the 72 combinations, so no contact is carried over from
                // one run to the next.
                test::TestEngine t;
                Counter* counter = nullptr;
                GameObject* skier = nullptr;
                t->Build([&] {
                    GameObject& wall = t->CreateObject("trigger");
                    wall.transform().SetPosition({0, -5, 0});
                    Collider& c = wall.AddComponent<Collider>();
                    c.size = {24, 1, 4};
                    c.isTrigger = true;
                    skier = &t->CreateObject("skier");
                    // The offset shifts the start by 0.37 and turns the capsule by 15 degrees a
                    // step, up to 105, so it meets the trigger upright, tilted and lying flat.
                    skier->transform().SetPosition({-2.0f + 0.37f * float(offset), 0, 0});
                    skier->transform().SetLocalEulerAngles({0, 0, 15.0f * float(offset)});
                    Collider& cap = skier->AddComponent<Collider>();
                    cap.shape = Collider::Shape::Capsule;
                    cap.radius = 0.35f;
                    cap.height = 1.6f;
                    cap.isTrigger = true;
                    skier->AddComponent<Rigidbody>().Configure(true, false);
                    counter = &skier->AddComponent<Counter>();
                });
                // Enough frames for about 12 units downhill: 34 at speed 0.35. The trigger spans y
                // from -4.5 to -5.5, so the capsule is well past it at the end and a second enter
                // would have had time to show.
                for (int f = 0; f < int(12.0f / speed); ++f) {
                    skier->transform().Translate({slant, -speed, 0}, false);
                    t.Frames(1);
                }
                EXPECT_EQ(counter->enters, 1)
                    << "speed " << speed << " slant " << slant << " offset " << offset;
            }
}

TEST(WorldContacts, RaysIntoLongFlatGroundAlwaysHit) {
    test::TestEngine t;
    t->Build([&] {
        GameObject& g = t->CreateObject("ground");
        g.SetLayer(8);
        g.transform().SetPosition({0, -500, 0.5f});
        g.AddComponent<Collider>().size = {24, 1000, 1};
    });
    t.Frames(1);
    int misses = 0, rays = 0;
    // The ground's face is at z = 0 and the rays start 0.4 in front of it. The grid stays half a
    // unit or more inside the edges, so each ray has ground ahead. Misses are added up so that a
    // failure prints one total instead of thousands of lines.
    for (float y = -1; y > -999; y -= 3.7f)
        for (float x = -11.5f; x <= 11.5f; x += 1.3f) {
            ++rays;
            if (!t->physics().Raycast({x, y, -0.4f}, {0, 0, 1}, 1.5f, LayerBit(8))) ++misses;
        }
    EXPECT_EQ(misses, 0) << "of " << rays;
}

} // namespace
} // namespace sl
