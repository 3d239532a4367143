// The avalanche: its start trigger, the alarm with its cracks, the body's lateral start place and its
// speed per frame, the camera's wider view, the timed return to rest, respawns and repeated entries.
#include "camera/CameraFollow.h"
#include "engine/physics/Collider.h"
#include "hazards/AvalancheController.h"
#include "hazards/AvalancheStart.h"
#include "hazards/HazardContact.h"
#include "hazards/HazardSetups.h"
#include "hazards/HazardWorld.h"

#include <gtest/gtest.h>
#include <map>

namespace sl::test {
namespace {

constexpr float kSkierSpeed = 12.0f; // units per second, straight down the slope

// Rides the skier down into the start trigger during play; returns once the alarm has begun (the
// frame of the entry has run).
void RideIntoStart(HazardWorld& w, float x = 0) {
    w.SetState(GameState::levelPlay);
    w.PlaceSkier(x, AvalancheTriggerY(w) + 2.0f);
    w.SetSkierVelocity({0, -kSkierSpeed, 0});
    for (int i = 0; i < 60 && !w.avalanche->acivated; ++i)
        w.Frames(1);
    ASSERT_TRUE(w.avalanche->acivated);
}

bool Shown(GameObject* o) {
    return o->activeSelf();
}

TEST(Avalanche, LateralStartPlaceIsOneOfMinusFourToThreeUnitsNeverFour) {
    HazardWorld w;
    AvalancheController& a = *w.avalanche;
    std::map<int, int> seen;
    for (int i = 0; i < 4000; ++i) {
        a.setXPosition();
        glm::vec3 p = a.AvalancheObj->transform().localPosition();
        EXPECT_EQ(p.y, a.startPosition.y);
        EXPECT_EQ(p.z, a.startPosition.z);
        ++seen[int(std::lround(p.x - a.startPosition.x))];
    }
    ASSERT_EQ(seen.size(), 8u);
    for (int r = -4; r <= 3; ++r)
        EXPECT_GT(seen[r], 350) << r; // each of the eight about an eighth of the time
    EXPECT_EQ(seen.count(4), 0u);
}

TEST(Avalanche, BodyRunsAtThirteenUntilTheSpeedUpThenGainsPointZeroSevenEveryFrame) {
    HazardWorld w;
    RideIntoStart(w);
    const int64_t entry = w.frame() - 1;
    Transform& body = w.avalanche->AvalancheObj->transform();
    // The body moves along its own up axis, which points down the course.
    EXPECT_NEAR(body.up().y, -1.0f, 1e-5f);
    float prevY = body.position().y;
    float prevStep = 0;
    int64_t speedUpFrame = -1;
    for (int i = 0; i < 60 * 8; ++i) {
        bool speedingBefore = w.avalanche->increaseSpeed;
        w.Frames(1);
        float y = body.position().y;
        float step = prevY - y;
        prevY = y;
        if (!speedingBefore) {
            EXPECT_NEAR(step, 13.0f / 60.0f, 1e-4f) << "frame " << i;
            if (w.avalanche->increaseSpeed) speedUpFrame = w.frame() - 1;
        } else if (prevStep > 0 && step > 13.0f / 60.0f + 1e-4f) {
            // Each frame's step exceeds the last by 0.07 units per second's worth.
            EXPECT_NEAR(step - prevStep, 0.07f / 60.0f, 2e-5f) << "frame " << i;
        }
        prevStep = step;
    }
    EXPECT_EQ(speedUpFrame - entry, 126); // 2.1 s of 60 frames
    // 8 s in, the speed has grown by 0.07 on each frame since the speed-up.
    EXPECT_NEAR(w.avalanche->speed, 13.0f + 0.07f * float(w.frame() - 1 - speedUpFrame), 0.01f);
}

TEST(Avalanche, AlarmShowsTheCracksInStagesWithItsSoundsAndReturnsToRestAfterEightAndAHalfSeconds) {
    HazardWorld w;
    RideIntoStart(w);
    AvalancheController& a = *w.avalanche;
    struct Stage {
        double at; // seconds after the entry
        bool c1, c2, c3, c4, body;
        int helpVoices, avalaches;
    } stages[] = {
        {0.02, true, false, false, true, true, 0, 0},    {0.48, true, false, false, true, true, 0, 0},
        {0.52, true, true, false, true, true, 0, 0},     {0.88, true, true, false, true, true, 0, 0},
        {0.92, true, true, true, true, true, 1, 0},      {2.08, true, true, true, true, true, 1, 0},
        {2.12, true, true, true, true, true, 1, 1},      {8.48, true, true, true, true, true, 1, 1},
        {8.52, false, false, false, false, false, 1, 1},
    };
    double now = 0;
    std::vector<Json> trace;
    for (const Stage& s : stages) {
        w.Seconds(s.at - now);
        now = s.at;
        SCOPED_TRACE(s.at);
        EXPECT_EQ(Shown(a.Crack_1), s.c1);
        EXPECT_EQ(Shown(a.Crack_2), s.c2);
        EXPECT_EQ(Shown(a.Crack_3), s.c3);
        EXPECT_EQ(Shown(a.Crack_4), s.c4);
        EXPECT_EQ(Shown(a.AvalancheObj), s.body);
    }
    EXPECT_FALSE(a.acivated);
    EXPECT_FALSE(a.increaseSpeed);
    EXPECT_EQ(a.speed, 13.0f);
    // Back at its start row, on a lateral place of its own.
    glm::vec3 p = a.AvalancheObj->transform().localPosition();
    EXPECT_EQ(p.y, a.startPosition.y);
    float r = p.x - a.startPosition.x;
    EXPECT_TRUE(r >= -4 && r <= 3 && r == std::floor(r)) << r;

    trace = w.Trace();
    EXPECT_EQ(Count(trace, "message", "text", "AVALANCHE ALERT!!"), 1);
    for (const char* name : {"alert_danger", "cracks", "help_voice", "avalache"})
        EXPECT_EQ(Plays(trace, name), 1) << name;
    // The alarm's order: message, alert, shake, cracks, vibration.
    std::vector<std::string> order;
    for (const Json& j : trace) {
        std::string ev = j["ev"];
        if (ev == "message" || ev == "shake" || ev == "vibrate") order.push_back(ev);
        if (ev == "sound" && j["op"] == "play" && j["name"] != "theme") order.push_back(j["name"]);
    }
    std::vector<std::string> alarm(order.begin(), order.begin() + 5);
    EXPECT_EQ(alarm, (std::vector<std::string>{"message", "alert_danger", "shake", "cracks", "vibrate"}));
    auto shakes = Events(trace, "shake");
    ASSERT_EQ(shakes.size(), 1u);
    EXPECT_FLOAT_EQ(shakes[0]["pos"].get<float>(), 0.1f);
    EXPECT_FLOAT_EQ(shakes[0]["rot"].get<float>(), 0.3f);
    EXPECT_EQ(shakes[0]["freq"], 70);
    EXPECT_EQ(shakes[0]["bounces"], 150);
    EXPECT_EQ(Events(trace, "vibrate")[0]["ms"], 400);
    EXPECT_EQ(Count(trace, "hazard", "op", "start"), 1);
    EXPECT_EQ(Count(trace, "hazard", "op", "reset"), 1);
}

TEST(Avalanche, CameraWidensAtTheEntryAndReturnsAfterFiveAndAHalfSecondsWhileTheAvalancheRunsOn) {
    HazardWorld w;
    CameraFollow& cam = *w.camera;
    RideIntoStart(w);
    EXPECT_EQ(cam.desiredFOV, 61.0f);
    EXPECT_EQ(cam.smoothTime, 1.75f);
    EXPECT_EQ(cam.desiredYOffset, CameraFollow::kHazardYOffset);
    w.Seconds(5.45);
    EXPECT_EQ(cam.desiredFOV, 61.0f);
    w.Seconds(0.1);
    EXPECT_EQ(cam.desiredFOV, 50.0f);
    EXPECT_EQ(cam.smoothTime, 1.75f);
    EXPECT_EQ(cam.desiredYOffset, cam.startYOffset);
    EXPECT_TRUE(w.avalanche->AvalancheObj->activeSelf());
    EXPECT_TRUE(w.avalanche->acivated);
}

// A continue (the respawn's levelIdle) ends the attack that ended the run: the avalanche is hidden
// and back on its start row at once, its later steps never come, and the set-up goes back to where it
// waited, so the skier cannot ride into its trigger again; the spawner can bring it back later.
TEST(Avalanche, AContinueEndsTheAttackAtOnceAndSendsTheSetUpBackToWait) {
    HazardWorld w;
    AvalancheController& a = *w.avalanche;
    const glm::vec3 waiting = w.avalancheSetUp->transform().position();
    // The spawner moves the set-up onto the course ahead (keeping its X and Z).
    w.avalancheSetUp->transform().SetPosition(waiting + glm::vec3(0, -100, 0));
    RideIntoStart(w);
    w.Seconds(0.3);
    const float lateral = a.AvalancheObj->transform().localPosition().x;
    w.SetState(GameState::levelIdle);
    EXPECT_FALSE(a.AvalancheObj->activeSelf());
    EXPECT_FALSE(a.Crack_1->activeSelf());
    EXPECT_FALSE(a.Crack_4->activeSelf());
    EXPECT_FALSE(a.acivated);
    EXPECT_EQ(a.speed, 13.0f);
    EXPECT_EQ(a.AvalancheObj->transform().localPosition(),
              glm::vec3(lateral, a.startPosition.y, a.startPosition.z));
    EXPECT_EQ(w.avalancheSetUp->transform().position(), waiting);

    // Nothing of the attack comes later: no cracks, no speed-up, no timed reset.
    w.Seconds(9);
    EXPECT_FALSE(a.Crack_2->activeSelf());
    EXPECT_FALSE(a.Crack_3->activeSelf());
    EXPECT_FALSE(a.increaseSpeed);
    EXPECT_FALSE(a.AvalancheObj->activeSelf());
    // Brought onto the course again, it sets off as before.
    w.avalancheSetUp->transform().SetPosition(waiting + glm::vec3(0, -300, 0));
    RideIntoStart(w);
    EXPECT_TRUE(a.AvalancheObj->activeSelf());
    auto trace = w.Trace();
    EXPECT_EQ(Count(trace, "hazard", "op", "parked"), 1);
    EXPECT_EQ(Count(trace, "hazard", "op", "speedup"), 0);
    EXPECT_EQ(Count(trace, "hazard", "op", "reset"), 0);
    EXPECT_EQ(Count(trace, "hazard", "op", "start"), 2);
}

// The scene's start is a levelIdle too: a set-up that has not set off stays where the spawner put it.
TEST(Avalanche, AnIdleBeforeItsAttackLeavesTheSetUpOnTheCourse) {
    HazardWorld w;
    const glm::vec3 placed = w.avalancheSetUp->transform().position() + glm::vec3(0, -100, 0);
    w.avalancheSetUp->transform().SetPosition(placed);
    w.SetState(GameState::levelIdle);
    EXPECT_EQ(w.avalancheSetUp->transform().position(), placed);
    RideIntoStart(w);
    EXPECT_TRUE(w.avalanche->AvalancheObj->activeSelf());
}

TEST(Avalanche, ASecondEntryRunsAnotherAlarmButTheFirstResetStillEndsItEightAndAHalfSecondsAfterTheFirst) {
    HazardWorld w;
    RideIntoStart(w);
    AvalancheController& a = *w.avalanche;
    w.Seconds(7.0);
    // The same skier rides through the trigger again (it fires on every entry in play).
    w.PlaceSkier(0, AvalancheTriggerY(w) + 2.0f);
    w.Seconds(0.3); // 7.3 s
    EXPECT_TRUE(a.acivated);
    EXPECT_TRUE(a.AvalancheObj->activeSelf());
    w.Seconds(1.25); // 8.55 s: the first reset has hidden it, the second alarm is 1.25 s old
    EXPECT_FALSE(a.AvalancheObj->activeSelf());
    EXPECT_FALSE(a.acivated);
    EXPECT_FALSE(a.Crack_1->activeSelf());
    w.Seconds(0.8); // the second alarm's speed-up comes, on a body at rest
    EXPECT_FALSE(a.Crack_3->activeSelf());
    EXPECT_TRUE(a.increaseSpeed);
    EXPECT_FALSE(a.acivated);
    EXPECT_EQ(a.speed, 13.0f);
    w.Seconds(6.4); // past 8.5 s after the second entry
    auto trace = w.Trace();
    EXPECT_EQ(Count(trace, "hazard", "op", "start"), 2);
    EXPECT_EQ(Count(trace, "hazard", "op", "reset"), 2);
    EXPECT_EQ(Count(trace, "message", "text", "AVALANCHE ALERT!!"), 2);
    EXPECT_FALSE(a.increaseSpeed);
}

// In every lateral place the 18-unit body leaves a lane of at least 3 units free on one side of the
// 24-unit course: a skier standing there is passed, one standing in the body's way is hit.
TEST(Avalanche, EveryLateralPlaceLeavesALaneFreeOnOneSideOfTheCourse) {
    for (int r = -4; r <= 3; ++r) {
        for (bool inLane : {true, false}) {
            SCOPED_TRACE(testing::Message() << "offset " << r << (inLane ? " free lane" : " in its way"));
            HazardWorld w;
            AvalancheController& a = *w.avalanche;
            float half = kAvalancheWidth / 2;
            float right = 12 - (float(r) + half), left = (float(r) - half) + 12;
            ASSERT_GE(std::max(left, right), 3.0f);
            float x = !inLane ? float(r) : right >= left ? 12 - right / 2 : -12 + left / 2;
            w.SetState(GameState::levelPlay);
            a.AvalancheObj->transform().SetLocalPosition(a.startPosition + glm::vec3(float(r), 0, 0));
            w.PlaceSkier(x, AvalancheTriggerY(w) - 20);
            a.activateAvalanche();
            w.Seconds(5);
            EXPECT_LT(a.AvalancheObj->transform().position().y, AvalancheTriggerY(w) - 25); // it went past
            EXPECT_EQ(a.AvalancheObj->GetComponent<HazardContact>()->hits(), inLane ? 0 : 1);
        }
    }
}

} // namespace
} // namespace sl::test
