// Goats: who approaches and when (the side and slope rules), the trot and the charge below 3 units,
// turning within the slope plane, the end of the attack, and the knock-down of the real skier.
#include "course/CourseBuilder.h"
#include "engine/fx/Animator.h"
#include "engine/fx/ParticleSystem.h"
#include "hazards/GoatController.h"
#include "hazards/HazardSetups.h"
#include "hazards/HazardWorld.h"
#include "skier/Player.h"

#include <functional>
#include <gtest/gtest.h>

namespace sl::test {
namespace {

// A world with one goat standing at (x, y) on the snow, on the right side of the course or not.
struct GoatWorld {
    HazardWorld w;
    GoatController* goat = nullptr;
    GoatWorld(glm::vec2 goatAt, bool right, glm::vec2 skierAt, bool realSkier = false)
        : w(Make(goatAt, right, skierAt, realSkier)) {
        goat = w.e().FindObjectOfType<GoatController>();
    }
    static HazardWorld::Options Make(glm::vec2 goatAt, bool right, glm::vec2 skierAt, bool realSkier) {
        HazardWorld::Options o;
        o.realSkier = realSkier;
        o.skierAt = {skierAt.x, skierAt.y, 0};
        o.avalancheY = 2000; // both set-ups far away
        o.yetiY = 3000;
        o.extra = [goatAt, right](Scene& s) {
            GameObject& place = s.CreateObject("GoatPlace");
            place.transform().SetPosition({goatAt.x, goatAt.y, kSnowZ});
            BuildGoat(s, &place.transform(), right);
        };
        return o;
    }
    Transform& t() { return goat->transform(); }
};

// Where the skier stands relative to a goat, and what the goat does about it over ten frames.
TEST(Goat, SideAndSlopeRulesDecideWhetherItMoves) {
    struct Case {
        const char* what;
        bool right;
        float goatX, yDistance; // yDistance: skier's y minus the goat's (positive: goat further down)
        bool charging;          // already started its charge
        float speed;            // expected units per second; 0: it neither moves nor turns
    } cases[] = {
        {"right side, skier to its left, just above", true, 10, 2, false, 5},
        {"left-side goat never moves", false, 10, 2, false, 0},
        {"skier level with its X", true, 4, 2, false, 0},
        {"skier on its +X side", true, 2, 2, false, 0},
        {"exactly 8 below the skier: still waiting", true, 10, 8, false, 0},
        {"just under 8 below the skier", true, 10, 7.9f, false, 5},
        {"up the slope from the skier", true, 10, -6, false, 5},
        {"charging, 8 or more below, skier on its +X side", true, 2, 10, true, 15},
        {"charging, 8 or more below, skier on its -X side", true, 10, 10, true, 15},
        {"charging but the skier is on its +X side nearby", true, 2, 2, true, 0},
        {"charging left-side goat far below", false, 10, 12, true, 15},
    };
    constexpr float kSkierX = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GoatWorld g({c.goatX, 0}, c.right, {kSkierX, c.yDistance});
        g.goat->attacking = c.charging;
        const glm::quat rot0 = g.t().rotation();
        glm::vec3 prev = g.t().position();
        for (int f = 0; f < 10; ++f) {
            g.w.Frames(1);
            glm::vec3 p = g.t().position();
            EXPECT_NEAR(glm::length(p - prev), c.speed / 60.0f, 1e-4f) << f;
            prev = p;
        }
        bool turned = std::fabs(glm::dot(g.t().rotation(), rot0)) < 0.99999f;
        EXPECT_EQ(turned, c.speed > 0);
        bool snowing = g.goat->snowParticle->isPlaying();
        EXPECT_EQ(snowing, c.speed > 0 && c.yDistance < 8);
    }
}

TEST(Goat, SwitchesFromTrotToChargeOnTheFirstFrameBelowThreeAndFiresAttackOnce) {
    GoatWorld g({10, 0}, true, {4, 1});
    int chargeFrame = -1;
    glm::vec3 prev = g.t().position();
    for (int f = 0; f < 120 && chargeFrame < 0; ++f) {
        g.w.Frames(1);
        float measured = g.goat->distanceToTarget;
        float step = glm::length(g.t().position() - prev) * 60.0f;
        prev = g.t().position();
        if (g.goat->attacking) {
            chargeFrame = f;
            EXPECT_LT(measured, 3.0f);
            EXPECT_NEAR(step, 15, 1e-3f);
        } else {
            EXPECT_GE(measured, 3.0f);
            EXPECT_NEAR(step, 5, 1e-3f);
        }
    }
    g.w.Frames(30); // past the skier: it stands, the charge is not fired again
    ASSERT_GE(chargeFrame, 0);
    auto trace = g.w.Trace();
    int attacks = 0, runClears = 0, runFires = 0;
    for (const Json& j : Events(trace, "anim", "object", "Goat")) {
        if (j["trigger"] == "attack" && j["op"] == "fire") ++attacks;
        if (j["trigger"] == "run" && j["op"] == "clear") ++runClears;
        if (j["trigger"] == "run" && j["op"] == "fire") ++runFires;
    }
    EXPECT_EQ(attacks, 1);
    EXPECT_EQ(runClears, 1);
    EXPECT_EQ(runFires, chargeFrame + 1); // "run" on every trotting frame, the world's first one too
    EXPECT_EQ(Events(trace, "hazard", "op", "charge").size(), 1u);
    EXPECT_EQ(Events(trace, "hazard", "op", "trot").size(), 1u);
}

TEST(Goat, AfterItsAttackIsDoneItNeitherTurnsNorMovesAndItsSnowStops) {
    GoatWorld g({10, 0}, true, {4, 1});
    g.w.Frames(20);
    ASSERT_TRUE(g.goat->snowParticle->isPlaying());
    g.goat->setAttackDone();
    EXPECT_FALSE(g.goat->snowParticle->isPlaying());
    const glm::vec3 p = g.t().position();
    const glm::quat q = g.t().rotation();
    g.w.PlaceSkier(-5, -3); // anywhere: it stays put
    g.w.Frames(60);
    EXPECT_EQ(g.t().position(), p);
    EXPECT_EQ(g.t().rotation(), q);
    EXPECT_FALSE(g.goat->snowParticle->isPlaying());
}

TEST(Goat, ChargingGoatTurnsWithinTheSlopePlaneAsTheSkierCrossesAboveIt) {
    GoatWorld g({0, 0}, true, {-12, 20});
    g.goat->attacking = true;
    g.w.SetSkierVelocity({8, 0, 0}); // across the slope, 20 units above the goat
    const float z = g.t().position().z;
    for (int f = 0; f < 240; ++f) {
        g.w.Frames(1);
        EXPECT_NEAR(g.t().forward().z, 0.0f, 1e-4f) << f;
        EXPECT_NEAR(g.t().position().z, z, 1e-4f) << f;
    }
    // It has turned up the slope toward the skier and run at it.
    EXPECT_GT(g.t().position().y, 5.0f);
}

// The real skier, holding the carve its start gives it, swings right of the fall line (about 1.5
// units across for every 4 down): a goat standing a little right of where it passes charges it, the
// run ends with a knock-down and the goat stops for good.
TEST(Goat, KnocksTheSkierDownAndStopsForGood) {
    GoatWorld g({15.0f, -38}, true, {0, 0}, true);
    Player& p = *g.w.player;
    g.w.Frames(2);
    g.w.e().input().KeyEvent(Key::Space, true); // started with the space key, and held
    bool over = false;
    for (int f = 0; f < 60 * 8 && !over; ++f) {
        g.w.Frames(1);
        over = g.w.state() == GameState::levelGameOver;
    }
    ASSERT_TRUE(over);
    EXPECT_TRUE(g.goat->attackDone);
    EXPECT_TRUE(p.isKnockedDown());
    const glm::vec3 at = g.t().position();
    g.w.Frames(120);
    EXPECT_EQ(g.t().position(), at);
    auto trace = g.w.Trace();
    EXPECT_EQ(Events(trace, "hazard", "op", "done").size(), 1u);
    EXPECT_GE(Events(trace, "hazard", "op", "hit").size(), 1u);
}

TEST(Goat, CoursePlacesPutAChargingGoatOnTheRightAndAStandingOneOnTheLeft) {
    HazardWorld w;
    CourseHooks hooks;
    AddGoatPlaces(hooks);
    SegmentDef def;
    def.key = "seg_test";
    def.hasSpawnTrigger = false;
    def.goats = {{15, -10, 1}, {-15, -6, -1}};
    CourseDef course;
    GameObject& root = w.e().activeScene().CreateObject("Segment");
    w.e().Build([&] { BuildSegment(root, def, course, hooks, ""); });
    std::vector<GoatController*> goats;
    std::function<void(Transform&)> collect = [&](Transform& t) {
        if (auto* g = t.gameObject().GetComponent<GoatController>()) goats.push_back(g);
        for (Transform* c : t.children())
            collect(*c);
    };
    collect(root.transform());
    ASSERT_EQ(goats.size(), 2u);
    for (GoatController* goat : goats) {
        bool right = goat->transform().position().x > 0;
        EXPECT_EQ(goat->isRightPositionGoat, right);
        // Its hit volume is a child tagged "goat", and it faces the course.
        GameObject* hit = goat->gameObject().FindChild("GoatHit");
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->tag(), "goat");
        EXPECT_EQ(hit->transform().parent(), &goat->transform());
        EXPECT_LT(goat->transform().forward().x * goat->transform().position().x, 0);
    }
}

} // namespace
} // namespace sl::test
