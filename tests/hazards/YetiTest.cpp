// The yeti: its trigger and the attack's alarm, the chase in the slope plane, the single jump below 5
// units, the landing with its cracks and snowballs, the snowballs' speed per frame, and the resets.
#include "hazards/Yeti.h"
#include "camera/CameraFollow.h"
#include "engine/fx/Animator.h"
#include "engine/fx/ParticleSystem.h"
#include "hazards/HazardWorld.h"
#include "hazards/SnowBall.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

constexpr float kSkierSpeed = 12.0f; // units per second, straight down the slope

// Rides the skier down into the yeti's trigger during play, at `x` across the slope; returns once the
// attack has begun.
void RideIntoYeti(HazardWorld& w, float x = 0, glm::vec3 velocity = {0, -kSkierSpeed, 0}) {
    w.SetState(GameState::levelPlay);
    glm::vec3 home = YetiHome(w);
    w.PlaceSkier(x, home.y + 2.0f);
    w.SetSkierVelocity(velocity);
    for (int i = 0; i < 60 && !w.yeti->run; ++i)
        w.Frames(1);
    ASSERT_TRUE(w.yeti->run);
}

// Steps until the yeti has landed (its run ends); returns the frames taken.
int UntilLanded(HazardWorld& w, int maxFrames = 60 * 20) {
    int n = 0;
    while (w.yeti->run && n < maxFrames) {
        w.Frames(1);
        ++n;
    }
    return n;
}

TEST(Yeti, AttackShowsTheYetiWithTheAlarmWidensTheViewAndGruntsAfterOneAndAHalfSeconds) {
    HazardWorld w;
    CameraFollow& cam = *w.camera;
    RideIntoYeti(w);
    Yeti& y = *w.yeti;
    EXPECT_TRUE(y.YetiObj->activeSelf());
    EXPECT_EQ(y.speed, 15.0f);
    EXPECT_TRUE(y.snowPieces->isPlaying());
    EXPECT_EQ(cam.desiredFOV, 61.0f);
    EXPECT_EQ(cam.smoothTime, 1.75f);
    EXPECT_EQ(cam.desiredYOffset, CameraFollow::kHazardYOffset);
    const int64_t entryFrame = w.frame() - 1;
    w.Seconds(8.45);
    EXPECT_EQ(cam.desiredFOV, 61.0f);
    w.Seconds(0.1); // 8.55 s
    EXPECT_EQ(cam.desiredFOV, 50.0f);
    EXPECT_EQ(cam.desiredYOffset, cam.startYOffset);
    auto trace = w.Trace();
    EXPECT_EQ(Count(trace, "message", "text", "JETI ATTACK!!"), 1);
    EXPECT_EQ(Plays(trace, "alert_danger"), 1);
    EXPECT_EQ(FirstPlayFrame(trace, "grunt") - entryFrame, 90);
    EXPECT_EQ(FirstPlayFrame(trace, "help_voice") - entryFrame, 90);
    auto anims = Events(trace, "anim", "object", "YetiObj");
    ASSERT_FALSE(anims.empty());
    EXPECT_EQ(anims[0]["trigger"], "run");
}

TEST(Yeti, ChasesInTheSlopePlaneFacingTheSkierWithItsRightAxisAtFifteenUnitsPerSecond) {
    HazardWorld w;
    RideIntoYeti(w, -6);
    Transform& t = w.yeti->transform();
    const float z = t.position().z;
    int frames = 0;
    while (w.yeti->run && !w.yeti->haveJumped && frames < 600) {
        glm::vec3 before = t.position();
        w.Frames(1);
        ++frames;
        glm::vec3 after = t.position();
        glm::vec3 skier = w.SkierPos();
        EXPECT_EQ(after.z, z);
        // The skier moved first this frame; the yeti then turned toward it and stepped.
        glm::vec3 dir = glm::normalize(skier - before);
        EXPECT_GT(glm::dot(t.right(), dir), 0.9999f) << frames;
        EXPECT_NEAR(glm::length(after - before), 15.0f / 60.0f, 1e-4f) << frames;
    }
    EXPECT_GT(frames, 30);
    EXPECT_TRUE(w.yeti->haveJumped);
}

// The skier moves away along the yeti's line as fast as it chases, so every frame measures the
// same distance: below 5 the jump starts at once, otherwise never.
TEST(Yeti, JumpStartsOnTheFirstFrameMeasuredBelowFiveUnits) {
    struct Case {
        float distance;
        int jumpFrame; // frames after the set-up; -1: none within two seconds
    } cases[] = {{5.05f, -1}, {5.01f, -1}, {4.99f, 1}, {4.5f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        HazardWorld w;
        RideIntoYeti(w);
        Transform& t = w.yeti->transform();
        glm::vec3 y = t.position();
        w.PlaceSkier(y.x - c.distance + 0.25f, y.y);
        w.SetSkierVelocity({-15, 0, 0});
        int jumped = -1;
        for (int f = 1; f <= 120 && jumped < 0; ++f) {
            w.Frames(1);
            if (w.yeti->haveJumped) jumped = f;
        }
        EXPECT_EQ(jumped, c.jumpFrame);
        if (jumped < 0) {
            EXPECT_NEAR(w.yeti->distanceToTarget, c.distance, 1e-3f);
        }
    }
}

TEST(Yeti, JumpsOncePerAttackEvenWhenAReEntryRestartsTheChase) {
    HazardWorld w;
    RideIntoYeti(w, 3);
    // A skier standing still: the yeti runs up to it and jumps.
    w.SetSkierVelocity({0, 0, 0});
    UntilLanded(w);
    ASSERT_FALSE(w.yeti->run);
    EXPECT_TRUE(w.yeti->haveJumped);
    // The skier rides out of the trigger and back in (it reaches back from the yeti along its right
    // axis): the attack restarts, without a second jump.
    w.PlaceSkier(-30, w.yeti->transform().position().y + 30);
    w.Frames(2);
    glm::vec3 behind = w.yeti->transform().position() - w.yeti->transform().right() * 8.0f;
    w.PlaceSkier(behind.x, behind.y);
    w.Frames(2);
    EXPECT_TRUE(w.yeti->run);
    EXPECT_EQ(w.yeti->speed, 15.0f);
    for (int i = 0; i < 120; ++i)
        w.Frames(1);
    EXPECT_LT(w.yeti->distanceToTarget, 1.0f); // it caught up with the standing skier
    auto trace = w.Trace();
    EXPECT_EQ(Count(trace, "hazard", "op", "jump"), 1);
    EXPECT_EQ(Count(trace, "hazard", "op", "land"), 1);
    EXPECT_EQ(Count(trace, "hazard", "op", "start"), 2);
    EXPECT_EQ(Plays(trace, "grunt"), 2);
}

TEST(Yeti, LandingPutsTheCracksFourAndTheSnowballsEightUnitsUpTheSlope) {
    HazardWorld w;
    Yeti& y = *w.yeti;
    const glm::vec3 crackOwn = y.crackHolder->transform().position();
    const glm::vec3 ballsOwn = y.snowBallHolder->transform().position();
    RideIntoYeti(w, 4);
    w.SetSkierVelocity({0, -6, 0});
    while (!y.haveJumped)
        w.Frames(1);
    const int64_t jumpFrame = w.frame() - 1;
    UntilLanded(w);
    EXPECT_EQ(w.frame() - 1 - jumpFrame, 53); // the first frame at least 0.87 s later
    glm::vec3 at = y.transform().position();
    glm::vec3 crack = y.crackHolder->transform().position();
    glm::vec3 balls = y.snowBallHolder->transform().position();
    EXPECT_EQ(crack.x, crackOwn.x);
    EXPECT_FLOAT_EQ(crack.y, at.y + 4);
    EXPECT_EQ(crack.z, crackOwn.z);
    EXPECT_FLOAT_EQ(balls.x, at.x);
    EXPECT_FLOAT_EQ(balls.y, at.y + 8);
    EXPECT_EQ(balls.z, ballsOwn.z);
    EXPECT_TRUE(y.crackHolder->activeSelf());
    EXPECT_TRUE(y.snowBallHolder->activeSelf());
    EXPECT_EQ(y.speed, 0.0f);
    EXPECT_FALSE(y.snowPieces->isPlaying());
    EXPECT_TRUE(y.Crack_1->activeSelf());
    EXPECT_FALSE(y.Crack_2->activeSelf());
    w.Seconds(0.5);
    EXPECT_TRUE(y.Crack_2->activeSelf());
    EXPECT_FALSE(y.Crack_3->activeSelf());
    w.Seconds(0.4);
    EXPECT_TRUE(y.Crack_3->activeSelf());
    // Landed, it stands still.
    w.Seconds(1);
    EXPECT_EQ(y.transform().position(), at);
    auto trace = w.Trace();
    EXPECT_EQ(Plays(trace, "cracks"), 1);
    auto shakes = Events(trace, "shake");
    ASSERT_EQ(shakes.size(), 1u);
    EXPECT_FLOAT_EQ(shakes[0]["pos"].get<float>(), 0.05f);
    EXPECT_FLOAT_EQ(shakes[0]["rot"].get<float>(), 0.05f);
    EXPECT_EQ(shakes[0]["freq"], 70);
    EXPECT_EQ(shakes[0]["bounces"], 15);
    EXPECT_EQ(Events(trace, "vibrate")[0]["ms"], 400);
}

TEST(Yeti, NoCameraShakeWhenTheCracksStartOutsidePlay) {
    HazardWorld w;
    RideIntoYeti(w, 4);
    w.SetSkierVelocity({0, 0, 0});
    while (!w.yeti->haveJumped)
        w.Frames(1);
    w.SetState(GameState::levelGameOver);
    UntilLanded(w);
    w.Frames(2);
    EXPECT_TRUE(w.yeti->Crack_1->activeSelf());
    auto trace = w.Trace();
    EXPECT_EQ(Events(trace, "shake").size(), 0u);
    EXPECT_EQ(Plays(trace, "cracks"), 1);
}

TEST(Yeti, SnowballsStartAtMinusElevenGainPointZeroSevenEachFrameAndResetToTheirStart) {
    HazardWorld w;
    Yeti& y = *w.yeti;
    RideIntoYeti(w, 4);
    w.SetSkierVelocity({0, 0, 0});
    UntilLanded(w);
    GameObject* balls[3] = {y.snowBall_1, y.snowBall_2, y.snowBall_3};
    SnowBall& first = *balls[0]->GetComponent<SnowBall>();
    // The landing frame has run its routines after the updates: the balls have not moved yet.
    EXPECT_EQ(first.speed, -11.0f);
    const glm::vec3 start = first.transform().localPosition();
    EXPECT_EQ(start, first.startPos);
    glm::vec3 prev = first.transform().position();
    const glm::quat spin0 = first.ball->localRotation();
    for (int k = 0; k < 120; ++k) {
        w.Frames(1);
        glm::vec3 p = first.transform().position();
        // Down the slope (its own up axis points up it), by this frame's speed.
        EXPECT_NEAR(p.y - prev.y, (-11.0f - 0.07f * float(k)) / 60.0f, 1e-4f) << k;
        EXPECT_EQ(p.x, prev.x);
        EXPECT_EQ(p.z, prev.z);
        prev = p;
    }
    EXPECT_NEAR(first.speed, -11.0f - 0.07f * 120, 1e-3f);
    EXPECT_NE(first.ball->localRotation(), spin0);
    w.SetState(GameState::levelIdle);
    for (GameObject* b : balls) {
        SnowBall& s = *b->GetComponent<SnowBall>();
        EXPECT_EQ(s.speed, -11.0f);
        EXPECT_EQ(s.transform().localPosition(), s.startPos);
    }
    EXPECT_FALSE(y.snowBallHolder->activeSelf());
}

TEST(Yeti, TenAndAHalfSecondsAfterTheLandingTheWholeSetUpIsBackAtRest) {
    HazardWorld w;
    Yeti& y = *w.yeti;
    const glm::vec3 b2 = y.body_2->localPosition(), b3 = y.body_3->localPosition();
    const glm::quat r2 = y.body_2->rotation(), r3 = y.body_3->rotation();
    RideIntoYeti(w, 4);
    w.SetSkierVelocity({0, 0, 0});
    UntilLanded(w);
    // The skier rides on, well clear of the yeti's home, so the reset does not set it off again.
    w.PlaceSkier(4, YetiHome(w).y - 60);
    // Something knocked the boulders about during the attack.
    y.body_2->SetLocalPosition(b2 + glm::vec3(1, 2, 0));
    y.body_3->SetRotation(glm::angleAxis(1.0f, glm::vec3(0, 0, 1)));
    w.Seconds(10.45);
    EXPECT_TRUE(y.YetiObj->activeSelf());
    w.Seconds(0.1);
    EXPECT_FALSE(y.YetiObj->activeSelf());
    EXPECT_FALSE(y.crackHolder->activeSelf());
    EXPECT_FALSE(y.Crack_1->activeSelf());
    EXPECT_FALSE(y.snowBallHolder->activeSelf());
    EXPECT_FALSE(y.haveJumped);
    EXPECT_FALSE(y.run);
    EXPECT_EQ(y.transform().localPosition(), glm::vec3(0));
    EXPECT_EQ(y.transform().localRotation(), glm::quat(1, 0, 0, 0));
    EXPECT_FALSE(y.anim->IsSet("jump"));
    EXPECT_EQ(y.body_2->localPosition(), b2);
    EXPECT_EQ(y.body_3->localPosition(), b3);
    EXPECT_NEAR(glm::dot(y.body_2->rotation(), r2), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(glm::dot(y.body_3->rotation(), r3)), 1.0f, 1e-5f);
    for (GameObject* b : {y.snowBall_1, y.snowBall_2, y.snowBall_3})
        EXPECT_EQ(b->transform().localPosition(), b->GetComponent<SnowBall>()->startPos);
}

// A continue (the respawn's levelIdle) ends the attack that ended the run: the yeti and its snowballs
// leave at once, nothing of the attack comes later, and the set-up goes back to where it waited.
TEST(Yeti, AContinueEndsTheAttackAtOnceAndSendsTheSetUpBackToWait) {
    HazardWorld w;
    Yeti& y = *w.yeti;
    const glm::vec3 waiting = w.yetiSetUp->transform().position();
    w.yetiSetUp->transform().SetPosition(waiting + glm::vec3(0, -100, 0));
    RideIntoYeti(w, -8);
    w.Seconds(0.5);
    ASSERT_TRUE(y.run);
    w.SetState(GameState::levelIdle);
    EXPECT_FALSE(y.run);
    EXPECT_FALSE(y.YetiObj->activeSelf());
    EXPECT_FALSE(y.snowBallHolder->activeSelf());
    EXPECT_EQ(y.transform().localPosition(), glm::vec3(0));
    EXPECT_EQ(w.yetiSetUp->transform().position(), waiting);
    w.Seconds(12); // the grunt, the help voice, a landing and its reset would all have come
    EXPECT_FALSE(y.YetiObj->activeSelf());
    EXPECT_FALSE(y.snowBallHolder->activeSelf());
    EXPECT_FALSE(y.crackHolder->activeSelf());
    auto trace = w.Trace();
    EXPECT_EQ(Plays(trace, "grunt"), 0);
    EXPECT_EQ(Plays(trace, "help_voice"), 0);
    EXPECT_EQ(Count(trace, "hazard", "op", "parked"), 1);
    EXPECT_EQ(Count(trace, "hazard", "op", "land"), 0);
    // The avalanche's and the yeti's rest on levelIdle.
    EXPECT_EQ(Count(trace, "hazard", "op", "idle"), 2);
}

} // namespace
} // namespace sl::test
