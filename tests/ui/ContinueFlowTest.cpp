// The continue as a player buys it in the real play scene: the run goes on with the meters it had,
// the hazard that ended it is gone, nothing ends it for a moment, and the course the camera shows is
// there all the way up to the top of the view.
#include "support/PlayFlow.h"

#include "course/CourseBuilder.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "game/GameManager.h"
#include "game/Layers.h"
#include "hazards/HazardSetups.h"
#include "hazards/Yeti.h"
#include "skier/Player.h"

#include <cmath>
#include <gtest/gtest.h>

namespace sl::test {
namespace {

constexpr uint64_t kLongRunSeed = 7; // the autopilot's first run goes past 200 m

bool InState(Flow& f, GameState s) {
    return f.gm().state == s;
}

bool Interactable(Flow& f, const std::string& name) {
    GameObject* go = f.e().Find(name);
    Button* b = go ? go->GetComponent<Button>() : nullptr;
    return b && b->interactable();
}

std::string TextOf(Flow& f, const std::string& name) {
    GameObject* go = f.e().Find(name);
    Text* t = go ? go->GetComponent<Text>() : nullptr;
    return t ? t->text() : "<none>";
}

// From here on nothing plays but the test: the autopilot lets go.
void TakeOver(Flow& f) {
    f.e().input().drivers.clear();
}

// Ends the autopilot's run with a crash at `meters`, or, for 0, lets it end by itself (a goat's
// knock-down on this seed); from then on the test plays alone.
void EndTheRun(Flow& f, float meters) {
    if (meters > 0) {
        f.CrashAt(meters);
    } else {
        ASSERT_TRUE(f.Until([&] { return f.player().isKnockedDown(); }, 90));
    }
    TakeOver(f);
}

// Watches the continue advert to its end, then sets off again with a tap on TAP TO GO ON.
void ContinueAndGoOn(Flow& f) {
    ASSERT_TRUE(f.Until([&] { return Interactable(f, "ContinueAdButton"); }, 3)) << "the offer";
    ASSERT_TRUE(f.Tap("ContinueAdButton"));
    ASSERT_TRUE(f.Until([&] { return InState(f, GameState::levelIdle); }, 15)) << "the advert ends";
    ASSERT_TRUE(f.Until([&] { return f.Shown("RespawnStartArea"); }, 3));
    ASSERT_TRUE(f.Tap("RespawnStartArea"));
    ASSERT_TRUE(f.Until([&] { return InState(f, GameState::levelPlay); }, 3)) << "after the glide";
}

// Where the top edge of the camera's view meets the snow.
glm::vec3 TopOfView() {
    Camera* cam = Camera::main();
    const Transform& t = cam->transform();
    const float half = glm::radians(cam->fieldOfView * 0.5f);
    const glm::vec3 dir = t.forward() * std::cos(half) + t.up() * std::sin(half);
    const glm::vec3 from = t.position();
    return from + dir * ((kSnowZ - from.z) / dir.z);
}

// Snow under every point of the course's middle line from the skier up to the top of the view.
::testing::AssertionResult SnowUpToTheTopOfTheView(Flow& f) {
    constexpr float kStep = 1.0f; // units
    const float from = f.player().transform().position().y, to = TopOfView().y;
    if (to <= from) return ::testing::AssertionFailure() << "the view's top is not uphill of the skier";
    for (float y = from; y <= to; y += kStep) {
        const glm::vec3 above(0, y, kSnowZ - 1);
        if (!f.e().physics().Raycast(above, {0, 0, 1}, 2, LayerBit(layers::Ground)))
            return ::testing::AssertionFailure()
                   << "no snow at y = " << y << " (skier at " << from << ", top of the view at " << to << ")";
    }
    return ::testing::AssertionSuccess();
}

TEST(Continue, TheDistanceGoesOnFromTheMetersTheRunHad) {
    FlowSetup s;
    s.autopilot = true;
    s.seed = kLongRunSeed;
    Flow f(s);
    f.CrashAt(199);
    TakeOver(f);
    const int crash = int(f.player().getDistance());
    ASSERT_GE(crash, 199);
    ContinueAndGoOn(f);
    const int64_t resumed = f.e().time.frameCount;
    EXPECT_EQ(TextOf(f, "meterText"), std::to_string(crash) + "m") << "the first distance shown";
    // The run goes straight on from the course's middle; its grace keeps it going.
    float lowest = 1e9f;
    for (int i = 0; i < 60 * 3 && InState(f, GameState::levelPlay); ++i) {
        lowest = std::min(lowest, f.player().getDistance());
        f.Frames(1);
    }
    EXPECT_GE(lowest, float(crash)) << "never below the meters the run had";
    EXPECT_GT(f.player().getDistance(), float(crash + 10));
    f.Crash();
    const int second = int(f.player().getDistance());
    f.Seconds(0.5);
    EXPECT_EQ(f.StoredInt("highScore"), second) << "the new best counts the meters before the continue";

    auto trace = f.Trace();
    // What the in-run meter showed after the continue: never fewer meters than the run had.
    int shown = 0;
    for (const Json& j : Events(trace, "text", "object", "meterText"))
        if (j["f"].get<int64_t>() >= resumed) {
            ++shown;
            EXPECT_GE(std::stoi(j["text"].get<std::string>()), crash) << j.dump();
        }
    EXPECT_GT(shown, 10);
    // The marks go on from there: 200 m once, in its place.
    EXPECT_EQ(int(Events(trace, "message", "text", "200 meter!").size()), 1);
    EXPECT_EQ(int(Events(trace, "message", "text", "100 meter!").size()), 1);
    auto overs = Events(trace, "gameover");
    ASSERT_EQ(overs.size(), 2u);
    EXPECT_EQ(overs[1]["distance"].get<int>(), second);
    auto submits = Events(trace, "leaderboard", "op", "submit");
    ASSERT_EQ(submits.size(), 2u);
    EXPECT_EQ(submits[1]["score"].get<int>(), second) << "the score submitted counts them too";
}

// The yeti that ended the run leaves with its snowballs: the run goes on without meeting it again.
TEST(Continue, AfterAYetiCrashTheYetiIsGoneAndNothingEndsTheRunAtOnce) {
    FlowSetup s;
    s.autopilot = true;
    s.seed = kLongRunSeed;
    Flow f(s);
    ASSERT_TRUE(f.Until([&] { return f.player().getDistance() >= 60; }, 60));
    // The spawner's move: the yeti's set-up onto the skier's segment, just ahead of it.
    GameObject* setUp = f.e().FindWithTag("jeti");
    ASSERT_NE(setUp, nullptr);
    glm::vec3 p = setUp->transform().position();
    p.y = f.player().transform().position().y - kSetUpEntryY;
    setUp->transform().SetPosition(p);
    Yeti& yeti = *setUp->GetComponentInChildren<Yeti>();
    ASSERT_TRUE(f.Until([&] { return yeti.run; }, 5)) << "the skier rides into its trigger";
    TakeOver(f); // and lets the yeti catch it
    ASSERT_TRUE(f.Until([&] { return !InState(f, GameState::levelPlay); }, 10));
    ASSERT_TRUE(InState(f, GameState::levelGameOver));
    const int64_t crash = f.e().time.frameCount;
    ContinueAndGoOn(f);
    const int64_t resumed = f.e().time.frameCount;
    EXPECT_FALSE(yeti.YetiObj->activeInHierarchy());
    EXPECT_FALSE(yeti.snowBallHolder->activeInHierarchy());
    EXPECT_GT(setUp->transform().position().y - f.player().transform().position().y, 100)
        << "its set-up has left the course: its trigger lies far behind";
    f.Seconds(3);
    EXPECT_TRUE(InState(f, GameState::levelPlay)) << "nothing ended the run in its first 3 s";
    EXPECT_FALSE(yeti.run);
    auto trace = f.Trace();
    int hitsBefore = 0, hitsAfter = 0;
    for (const Json& j : Events(trace, "hazard", "name", "yeti")) {
        if (j["op"] != "hit" && j["op"] != "snowball") continue;
        const int64_t at = j["f"].get<int64_t>();
        if (at <= crash) ++hitsBefore;
        if (at >= resumed) ++hitsAfter;
    }
    EXPECT_GE(hitsBefore, 1) << "the yeti ended the run";
    EXPECT_EQ(hitsAfter, 0) << "no yeti contact after the continue";
    EXPECT_EQ(int(Events(trace, "message", "text", "JETI ATTACK!!").size()), 1) << "no second attack";
}

// Wherever the run ended, the continue sets off where the camera shows snow right up to the top of
// the view: after a crash halfway down a segment, and after a goat's knock-down sent the skier far on.
TEST(Continue, TheCourseInViewIsThereAllTheWayUpAfterAContinue) {
    struct Case {
        const char* what;
        float meters; // crash here; 0: let the autopilot's run end by itself
    } cases[] = {{"a crash halfway down a segment", 110}, {"a goat's knock-down", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowSetup s;
        s.autopilot = true;
        s.seed = kLongRunSeed;
        Flow f(s);
        EndTheRun(f, c.meters);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(f.Until([&] { return Interactable(f, "ContinueAdButton"); }, 3));
        ASSERT_TRUE(f.Tap("ContinueAdButton"));
        ASSERT_TRUE(f.Until([&] { return InState(f, GameState::levelIdle); }, 15));
        f.Seconds(2); // the glide is over
        EXPECT_TRUE(SnowUpToTheTopOfTheView(f));
        ASSERT_TRUE(f.Until([&] { return f.Shown("RespawnStartArea"); }, 3));
        ASSERT_TRUE(f.Tap("RespawnStartArea"));
        f.Frames(2);
        EXPECT_TRUE(SnowUpToTheTopOfTheView(f)) << "as the run goes on";
    }
}

// A continued run ends as any run does once its grace is over: left to itself it crashes into what
// stands on the course and the game is over again, with a second score submitted. Also after a goat's
// knock-down, whose tumble rebuilt the skier's body, and a second signal of the same end.
TEST(Continue, TheContinuedRunEndsByItselfOnceItsGraceIsOver) {
    struct Case {
        const char* what;
        float meters; // crash here; 0: let the autopilot's run end by itself
    } cases[] = {{"a crash", 60}, {"a goat's knock-down", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowSetup s;
        s.autopilot = true;
        s.seed = kLongRunSeed;
        Flow f(s);
        EndTheRun(f, c.meters);
        if (::testing::Test::HasFatalFailure()) return;
        f.Seconds(1);
        f.gm().UpdateGameState(GameState::levelGameOver); // a second signal of the same end
        ContinueAndGoOn(f);
        const int64_t resumed = f.e().time.frameCount;
        ASSERT_TRUE(f.Until([&] { return !InState(f, GameState::levelPlay); }, 60)) << "the run never ended";
        EXPECT_TRUE(InState(f, GameState::levelGameOver));
        const int64_t ended = f.e().time.frameCount;
        EXPECT_GT(double(ended - resumed) / 60, Player::kContinueGraceSeconds) << "ended within its grace";
        f.Seconds(1);
        auto trace = f.Trace();
        int crashes = 0, slips = 0;
        for (const Json& j : Events(trace, "sound", "op", "play"))
            if (j["f"].get<int64_t>() >= resumed) {
                if (j["name"] == "gameOver" || j["name"] == "start_voice_3") ++crashes;
                if (j["name"] == "swish") ++slips;
            }
        EXPECT_GT(crashes, 0) << "no crash into what stands on the course";
        EXPECT_EQ(slips, 0);
        EXPECT_EQ(Events(trace, "gameover").size(), 2u);
        EXPECT_EQ(Events(trace, "leaderboard", "op", "submit").size(), 2u) << "the continued run's score";
    }
}

// "No thanks" is the player's answer for this run: a second signal of the same crash (a landing
// after the crash, a goat reaching the fallen skier) leaves the end of the run on screen.
TEST(Continue, ASecondSignalOfTheSameCrashDoesNotBringTheDeclinedOfferBack) {
    FlowSetup s;
    s.autopilot = true;
    s.seed = kLongRunSeed;
    Flow f(s);
    f.CrashAt(60);
    TakeOver(f);
    ASSERT_TRUE(f.Until([&] { return Interactable(f, "ContinueAdButton"); }, 3)) << "the offer";
    ASSERT_TRUE(f.Tap("EndRunButton"));
    ASSERT_TRUE(f.Shown("StatsReplay"));
    f.gm().UpdateGameState(GameState::levelGameOver);
    f.Seconds(3);
    EXPECT_TRUE(f.Shown("StatsReplay"));
    EXPECT_FALSE(f.Shown("RewardedOption")) << "the declined offer came back";
}

} // namespace
} // namespace sl::test
