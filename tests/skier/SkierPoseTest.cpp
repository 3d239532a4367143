// The skier's poses follow the triggers the skier fires: a carve leans into the turn with the knees
// bent and the inside pole down, riding straight on is a tuck, a crash tumbles and ends lying in the
// snow, a knock-down sits dazed and sways, the respawn stands again. Read from the trace and from where
// the rig's parts are.
#include "engine/fx/Animator.h"
#include "engine/fx/PoseRig.h"
#include "game/Layers.h"
#include "skier/SkierPoses.h"
#include "skier/SkierWorld.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

constexpr glm::vec3 kRow{4000, 1, 4}; // a trigger across the whole slope, one unit along it

float Units(float meters) {
    return meters / Player::kUnitsToMeters;
}

PoseRig& Rig(SkierWorld& w) {
    return *w.player().anim->gameObject().GetComponent<PoseRig>();
}

// Height above the snow of a part's joint (up is -Z) and its place across the slope.
float Height(const PoseRig& r, int part) {
    return -r.JointNow(part).z;
}
float Across(const PoseRig& r, int part) {
    return r.JointNow(part).x;
}
// Where a pole's tip is now.
glm::vec3 PoleTip(const PoseRig& r, int pole) {
    const SkierJoints j = SkierJointsOf(1);
    const float side = pole == kSkierPoleL ? -1.0f : 1.0f;
    // The tip lies along the pole from the hand; the rest-pose tip of this rig's build.
    const glm::vec3 hand = r.poses()->joint(pole);
    const glm::vec3 tip = hand + (j.poleTip - j.hand) * glm::vec3(side, 1, 1);
    return r.PartPoint(pole, tip);
}

float RestHeadHeight(const PoseRig& r) {
    return -r.poses()->joint(kSkierHead).z;
}

std::vector<std::string> Stances(const std::vector<Json>& trace) {
    std::vector<std::string> out;
    for (const Json& j : Events(trace, "stance", "object", "SkierCharacter0"))
        out.push_back(j["pose"].get<std::string>() + "/" + j["state"].get<std::string>());
    return out;
}

// What each riding pose does to the parts, checked the moment its blend is over.
void ExpectRidingPose(const PoseRig& r) {
    const std::string& pose = r.poseName();
    SCOPED_TRACE(pose);
    const float rest = RestHeadHeight(r);
    if (pose == "carve_left" || pose == "carve_right") {
        const float side = pose == "carve_right" ? 1.0f : -1.0f;
        EXPECT_GT(Across(r, kSkierHead) * side, 0.25f) << "leans into the turn";
        EXPECT_LT(Height(r, kSkierHead), rest - 0.05f) << "knees bent";
        const int inside = side > 0 ? kSkierPoleR : kSkierPoleL,
                  outside = side > 0 ? kSkierPoleL : kSkierPoleR;
        EXPECT_LT(-PoleTip(r, inside).z, 0.1f) << "the inside pole down in the snow";
        EXPECT_GT(-PoleTip(r, outside).z, 0.25f) << "the outside pole up";
    } else if (pose == "tuck") {
        EXPECT_LT(Height(r, kSkierHead), rest - 0.3f) << "low";
        EXPECT_NEAR(Across(r, kSkierHead), 0, 0.01f);
        for (int pole : {kSkierPoleL, kSkierPoleR}) // tucked: pointing back, off the snow
            EXPECT_GT(PoleTip(r, pole).y, r.JointNow(pole).y + 0.5f);
    } else {
        ADD_FAILURE() << "not a riding pose";
    }
}

TEST(SkierPoses, CarvesAndTucksFollowTheSteering) {
    SkierWorld w;
    w.Frames(2);
    EXPECT_EQ(Rig(w).poseName(), "stand");
    EXPECT_NEAR(Height(Rig(w), kSkierHead), RestHeadHeight(Rig(w)), 1e-4f);
    w.StartRun(); // a press and a release: a carve, then straight on
    std::vector<std::string> shown;
    for (int press = 0; press < 3; ++press) {
        w.Seconds(0.5);
        EXPECT_EQ(Rig(w).poseName(), "tuck");
        ExpectRidingPose(Rig(w));
        w.KeyDown(Key::Space);
        w.Frames(1);
        const float blend = Rig(w).poses()->blendSeconds(Rig(w).pose());
        w.Frames(int(blend * 60) + 1);
        ExpectRidingPose(Rig(w));
        shown.push_back(Rig(w).poseName());
        w.KeyUp(Key::Space);
        w.Frames(1);
    }
    // Each press turns the other way.
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_EQ(shown[0], shown[2]);
    // The press that starts the run only lets the skier go straight on.
    const std::vector<std::string> stances = Stances(w.Trace());
    ASSERT_EQ(stances.size(), 7u);
    EXPECT_EQ(stances[0], "tuck/tuck");
    for (size_t i = 1; i < stances.size(); i += 2) {
        EXPECT_EQ(stances[i], shown[i / 2] + "/" + shown[i / 2]);
        EXPECT_EQ(stances[i + 1], "tuck/tuck");
    }
}

TEST(SkierPoses, CrashTumblesEndsLyingThenTheRespawnStands) {
    SkierWorld w([](Scene& s) {
        SkierWorld::AddTrigger(s, "rock", "Obstacle", layers::Obstacles, {0, -Units(20), -1}, kRow);
    });
    w.Frames(2);
    w.StartRun();
    for (int i = 0; i < 600 && w.state() != GameState::levelGameOver; ++i)
        w.Frames(1);
    ASSERT_EQ(w.state(), GameState::levelGameOver);
    w.Frames(1);
    PoseRig& r = Rig(w);
    EXPECT_EQ(r.poseName(), "tumble");
    // In the air mid-tumble: the head below the feet at some moment.
    bool headOverHeels = false;
    for (int i = 0; i < 60; ++i) {
        w.Frames(1);
        headOverHeels |= Height(r, kSkierHead) < Height(r, kSkierShinL) - 0.3f;
    }
    EXPECT_TRUE(headOverHeels);
    w.Seconds(1);
    // Lying in the snow: every joint low, the head about a body's length from the feet.
    for (int part = 0; part < kSkierPartCount; ++part)
        EXPECT_LT(Height(r, part), 0.4f) << r.poses()->poseName(r.pose()) << " part " << part;
    EXPECT_GT(Height(r, kSkierHead), 0.0f) << "on the snow, not in it";
    const glm::vec3 feet = (r.JointNow(kSkierShinL) + r.JointNow(kSkierShinR)) * 0.5f;
    EXPECT_GT(glm::distance(glm::vec2(r.JointNow(kSkierHead)), glm::vec2(feet)), 1.0f);

    w.player().respawnGame();
    w.Seconds(3);
    EXPECT_EQ(r.poseName(), "stand");
    EXPECT_NEAR(Height(r, kSkierHead), RestHeadHeight(r), 1e-3f);
    const std::vector<std::string> stances = Stances(w.Trace());
    ASSERT_GE(stances.size(), 2u);
    EXPECT_EQ(stances[stances.size() - 2], "tumble/crashed");
    EXPECT_EQ(stances.back(), "stand/idle");
}

TEST(SkierPoses, KnockDownSitsDazedAndSways) {
    // A goat's knock-down ends the run, and the crash on landing that follows leaves the skier dazed.
    for (const char* by : {"edge", "goat"}) {
        SCOPED_TRACE(by);
        SkierWorld w([&](Scene& s) {
            SkierWorld::AddTrigger(s, by, by, layers::Obstacles, {0, -Units(20), -1}, kRow);
        });
        w.Frames(2);
        w.StartRun();
        for (int i = 0; i < 600 && !w.player().isKnockedDown(); ++i)
            w.Frames(1);
        ASSERT_TRUE(w.player().isKnockedDown());
        w.Frames(12);
        PoseRig& r = Rig(w);
        EXPECT_EQ(r.poseName(), "dazed");
        float lo = 1e9f, hi = -1e9f;
        for (int i = 0; i < 60; ++i) {
            w.Frames(1);
            lo = std::min(lo, Across(r, kSkierHead));
            hi = std::max(hi, Across(r, kSkierHead));
            EXPECT_LT(Height(r, kSkierHead), RestHeadHeight(r) - 0.3f) << "sitting down";
        }
        EXPECT_LT(lo, -0.05f);
        EXPECT_GT(hi, 0.05f);
        const std::vector<Json> trace = w.Trace();
        const std::vector<std::string> stances = Stances(trace);
        ASSERT_FALSE(stances.empty());
        EXPECT_EQ(stances.back(), "dazed/stunned");
        if (std::string(by) == "goat") {
            size_t crashes = 0;
            for (const Json& j : Events(trace, "anim", "trigger", "crash"))
                crashes += j["op"] == "fire";
            EXPECT_GT(crashes, 0u) << "the crash on landing came, and the skier stayed dazed";
        }
    }
}

} // namespace
} // namespace sl::test
