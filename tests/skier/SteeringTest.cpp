// Start-up, input and steering of the skier on a wide test slope.
#include "engine/fx/Animator.h"
#include "skier/SkierWorld.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

std::vector<std::string> AnimFires(const std::vector<Json>& trace, int64_t fromFrame) {
    std::vector<std::string> out;
    for (const Json& j : Events(trace, "anim", "op", "fire"))
        if (j["f"].get<int64_t>() >= fromFrame) out.push_back(j["trigger"].get<std::string>());
    return out;
}

TEST(SkierStartUp, IdlesUntilSpaceThenRuns) {
    SkierWorld w;
    w.Frames(30);
    EXPECT_EQ(w.state(), GameState::levelIdle);
    EXPECT_EQ(w.player().transform().position().y, SkierWorld::kSkierY); // stands still while idle
    EXPECT_FLOAT_EQ(w.player().getDistance(), 0);
    w.StartRun();
    EXPECT_EQ(w.state(), GameState::levelPlay);
    w.Seconds(2);
    EXPECT_EQ(w.state(), GameState::levelPlay) << "the snow is under the skier all the way";
    EXPECT_LT(w.player().transform().position().y, -10);
    auto trace = w.Trace();
    EXPECT_EQ(Events(trace, "message", "text", "Let's go!!").size(), 1u);
    EXPECT_EQ(Events(trace, "sound", "name", "turning").size() >= 1, true);
}

// A touch strictly right of the middle (integer half of the width) carves in the positive sense.
struct TouchCase {
    int width;
    float x;
    bool positive;
};

class TouchHalf : public ::testing::TestWithParam<TouchCase> {};

TEST_P(TouchHalf, ChoosesTheCarvingSide) {
    const TouchCase c = GetParam();
    SkierWorld w({}, SkierWorld::kWideSlope, [&](Engine& e) { e.screenWidth = c.width; });
    w.Frames(2);
    w.StartRun();
    w.Frames(3);
    const int64_t pressed = w.frame();
    w.e().input().TouchEvent(1, TouchPhase::Began, {c.x, 900});
    w.Frames(1);
    EXPECT_EQ(w.player().carvesPositive(), c.positive);
    EXPECT_TRUE(w.player().isCarving());
    const float before = w.player().heading();
    w.Frames(20);
    // The press turns toward the chosen side.
    if (c.positive)
        EXPECT_GT(w.player().heading(), before);
    else
        EXPECT_LT(w.player().heading(), before);
    auto fires = AnimFires(w.Trace(), pressed);
    ASSERT_FALSE(fires.empty());
    EXPECT_EQ(fires.front(), c.positive ? "right" : "left");
}

INSTANTIATE_TEST_SUITE_P(Cases, TouchHalf,
                         ::testing::Values(TouchCase{1080, 0, false}, TouchCase{1080, 539, false},
                                           TouchCase{1080, 540, false}, TouchCase{1080, 540.5f, true},
                                           TouchCase{1080, 541, true}, TouchCase{1080, 1079, true},
                                           TouchCase{1081, 540.5f, true}, TouchCase{1081, 540, false}));

TEST(SkierInput, SpaceKeyAlternatesTheSide) {
    SkierWorld w;
    w.Frames(2);
    // The press that starts the run only starts it: the held carve goes to the start side.
    w.KeyDown(Key::Space);
    w.Frames(10);
    EXPECT_EQ(w.state(), GameState::levelPlay);
    EXPECT_TRUE(w.player().carvesPositive());
    EXPECT_TRUE(w.player().isCarving());
    w.KeyUp(Key::Space);
    w.Frames(1);
    EXPECT_FALSE(w.player().isCarving());
    const bool expected[] = {false, true, false, true};
    for (bool side : expected) {
        w.KeyDown(Key::Space);
        w.Frames(1);
        EXPECT_EQ(w.player().carvesPositive(), side);
        EXPECT_TRUE(w.player().isCarving());
        w.Frames(20);
        w.KeyUp(Key::Space);
        w.Frames(1);
        EXPECT_FALSE(w.player().isCarving());
    }
}

TEST(SkierInput, CanceledTouchDoesNotRelease) {
    SkierWorld w;
    w.Frames(2);
    w.StartRun();
    w.e().input().TouchEvent(1, TouchPhase::Began, {900, 900});
    w.Frames(2);
    w.e().input().TouchEvent(1, TouchPhase::Canceled, {900, 900});
    w.Frames(2);
    EXPECT_TRUE(w.player().isCarving());
    w.e().input().TouchEvent(2, TouchPhase::Began, {100, 900});
    w.Frames(1);
    w.e().input().TouchEvent(2, TouchPhase::Ended, {100, 900});
    w.Frames(2);
    EXPECT_FALSE(w.player().isCarving());
}

TEST(SkierSpeed, RampsTo11Point2In104FramesThenStaysInItsBand) {
    SkierWorld w;
    w.Frames(2);
    w.KeyDown(Key::Space);
    w.Frames(1); // starts the run; the speed steps begin next frame
    EXPECT_FLOAT_EQ(w.player().movementSpeed, Player::kStartSpeed);
    w.KeyUp(Key::Space);
    w.Frames(103);
    EXPECT_LT(w.player().movementSpeed, Player::kRampSpeed);
    w.Frames(1);
    EXPECT_NEAR(w.player().movementSpeed, Player::kRampSpeed, 1e-4);
    // Released, the skier swings past the shallow-carve heading and gains toward the top speed.
    float lowest = 1e9f, highest = 0;
    for (int i = 0; i < 300; ++i) {
        w.Frames(1);
        lowest = std::min(lowest, w.player().movementSpeed);
        highest = std::max(highest, w.player().movementSpeed);
    }
    EXPECT_GE(lowest, Player::kRampSpeed - 1e-4f);
    EXPECT_LT(highest, Player::kTopSpeed + Player::kFreeGainStep);
    EXPECT_GT(highest, Player::kTopSpeed - 0.01f);
}

TEST(SkierSpeed, HeldShallowCarveBleedsTowardItsFloor) {
    SkierWorld w;
    w.Frames(2);
    w.StartRun();
    w.Frames(200); // released: full speed, heading at the release limit
    ASSERT_GT(w.player().movementSpeed, 12.5f);
    // Pressing the other side swings the heading through the shallow band, where a held carve bleeds.
    w.e().input().TouchEvent(1, TouchPhase::Began, {100, 900});
    float lowest = 1e9f;
    for (int i = 0; i < 40; ++i) {
        w.Frames(1);
        lowest = std::min(lowest, w.player().movementSpeed);
    }
    EXPECT_LT(lowest, 12.5f);
    EXPECT_GE(lowest, Player::kCarveFloorSpeed - Player::kCarveBleedStep);
}

TEST(SkierSteering, HeldCarvePassesItsLimitThenHoldsItsHeading) {
    SkierWorld w;
    w.Frames(2);
    w.KeyDown(Key::Space); // starts the run and holds the carve to the start side
    w.Seconds(3);
    const float held = w.player().heading();
    EXPECT_GT(held, Player::kCarveLimitHeading);
    EXPECT_LT(held, Player::kReleaseLimitHeading);
    w.Seconds(5);
    EXPECT_NEAR(w.player().heading(), held, 0.005f) << "the turn step has shrunk to about zero";
}

TEST(SkierSteering, TapSwingsToTheReleaseLimitOfItsSide) {
    SkierWorld w;
    w.Frames(2);
    w.StartRun();
    w.Seconds(2);
    // A tap on the left half: 2 degrees a frame toward the negative side, on past the release.
    w.e().input().TouchEvent(1, TouchPhase::Began, {100, 900});
    w.Frames(1);
    w.e().input().TouchEvent(1, TouchPhase::Ended, {100, 900});
    w.Seconds(1);
    const float settled = w.player().heading();
    const float x = w.player().transform().position().x;
    EXPECT_LE(settled, -Player::kReleaseLimitHeading);
    EXPECT_GT(settled, -Player::kReleaseLimitHeading - 0.02f); // stops within one step past it
    w.Seconds(2);
    EXPECT_FLOAT_EQ(w.player().heading(), settled);
    EXPECT_LT(w.player().transform().position().x, x - 5) << "a negative heading moves the skier toward -X";
}

} // namespace
} // namespace sl::test
