// Pausing the engine: game time, the physics step, Updates, LateUpdates and routines stand still,
// while input, UI clicks, Starts and components that run while paused go on, the latter on the
// unscaled clock.
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIRect.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>
#include <utility>

namespace sl {
namespace {

// Counts what still runs while the engine is paused. The fixture sets up an ordinary component,
// one exempt from the pause, and a falling body, runs one frame so that their Starts are done, and
// then begins a ticking routine on each component. Tests pause, run a known number of frames and
// compare the counters and both clocks with values taken before. Frames last 1/60 s except in the
// last test, so most expected times are plain frame counts.
struct Ticks : Component {
    bool exempt = false;
    int starts = 0, updates = 0, lateUpdates = 0, routineTicks = 0;
    double wokeAt = -1; // the clock the woken routine saw
    bool startWaitInUpdate = false;
    bool runsWhilePaused() const override { return exempt; }
    void Start() override { ++starts; }
    void Update() override {
        ++updates;
        // Reads the flag and clears it in one step, so one request starts one routine and not
        // another in each later Update.
        if (std::exchange(startWaitInUpdate, false)) StartRoutine(WakeAfter(0.5));
    }
    void LateUpdate() override { ++lateUpdates; }
    Routine Tick() {
        for (;;) {
            ++routineTicks;
            co_await NextFrame{};
        }
    }
    Routine WakeAfter(double s) {
        co_await Wait{s};
        Engine& e = Engine::Get();
        // Records the clock that this component's waits are measured on: unscaled if it is exempt,
        // game time otherwise.
        wokeAt = exempt ? e.time.unscaledTime : e.time.time;
    }
};

struct PauseFixture : ::testing::Test {
    test::TestEngine t;
    Ticks* game = nullptr;
    Ticks* menu = nullptr;
    Rigidbody* body = nullptr;
    void SetUp() override {
        t->Build([&] {
            game = &t->CreateObject("game").AddComponent<Ticks>();
            menu = &t->CreateObject("menu").AddComponent<Ticks>();
            menu->exempt = true;
            GameObject& falling = t->CreateObject("falling");
            falling.AddComponent<Collider>().isTrigger = false;
            body = &falling.AddComponent<Rigidbody>();
            body->Configure(false, true);
        });
        // This is frame 0, at time 0. Routines started after it therefore count their waits from
        // zero.
        t.Frames(1);
        game->StartRoutine(game->Tick());
        menu->StartRoutine(menu->Tick());
    }
    glm::vec3 BodyAt() const { return body->transform().position(); }
};

TEST_F(PauseFixture, EverythingButExemptComponentsStandsStillAndGameTimeWithIt) {
    t.Frames(10);
    const int updates = game->updates, late = game->lateUpdates, ticks = game->routineTicks;
    const double unscaled = t->time.unscaledTime;
    const glm::vec3 at = BodyAt();
    const int menuUpdates = menu->updates, menuTicks = menu->routineTicks;

    t->SetPaused(true);
    t.Frames(1);
    // Frames 0 to 10 have run, so game time was 10/60. The first paused frame still moves it to
    // 11/60, and from there it stands.
    const double time = t->time.time; // where the paused frames stand: where the next one begins
    EXPECT_NEAR(time, 11.0 / 60, 1e-12);
    t.Frames(29);
    EXPECT_EQ(game->updates, updates);
    EXPECT_EQ(game->lateUpdates, late);
    EXPECT_EQ(game->routineTicks, ticks);
    EXPECT_EQ(BodyAt(), at) << "no physics step while paused";
    EXPECT_EQ(t->time.time, time);
    EXPECT_NEAR(t->time.unscaledTime - unscaled, 30.0 / 60, 1e-9);
    EXPECT_EQ(menu->updates, menuUpdates + 30);
    // Both counts began together in the first frame, so equality means the exempt component missed
    // no LateUpdate during the pause.
    EXPECT_EQ(menu->lateUpdates, menu->updates);
    EXPECT_EQ(menu->routineTicks, menuTicks + 30);

    t->SetPaused(false);
    t.Frames(2);
    EXPECT_EQ(game->updates, updates + 2);
    EXPECT_EQ(game->routineTicks, ticks + 2);
    // Two frames add only one step: the first runs at 11/60, where the clock stood during the
    // pause, and the second at 12/60.
    EXPECT_NEAR(t->time.time, time + 1.0 / 60, 1e-12) << "game time goes on from where it stood";
    EXPECT_NE(BodyAt(), at);
}

TEST_F(PauseFixture, WaitsCountGameTimeOrTheUnscaledClock) {
    // Both wait half a second from t = 0; the game's wait sits out the 60 paused frames.
    game->StartRoutine(game->WakeAfter(0.5));
    menu->StartRoutine(menu->WakeAfter(0.5));
    t.Frames(10);
    t->SetPaused(true);
    t.Frames(60);
    EXPECT_NEAR(menu->wokeAt, 0.5, 1e-9) << "the exempt routine woke on the unscaled clock";
    // One frame in the setup, ten before the pause and 60 during it.
    EXPECT_EQ(t->time.frameCount, 71);
    EXPECT_LT(game->wokeAt, 0);
    t->SetPaused(false);
    // The first of these frames runs at 11/60, so the nineteenth runs at 29/60, one short of the
    // half second. The next reaches 30/60.
    t.Frames(19);
    EXPECT_LT(game->wokeAt, 0);
    t.Frames(1);
    EXPECT_NEAR(game->wokeAt, 0.5, 1e-9) << "half a second of game time, the pause not counted";
    EXPECT_EQ(t->time.frameCount, 91) << "woke in frame 90, 60 frames later than unpaused";
}

TEST_F(PauseFixture, ARoutineStartedFromAClickWhilePausedWaitsOnTheUnscaledClock) {
    t->SetPaused(true);
    t.Frames(90); // game time now stands 1.5 s behind the unscaled clock
    {
        // StartRoutine runs the routine up to its first wait, so the wait's end is worked out
        // inside this scope. Measured from game time, which is 1.5 s behind, it would already have
        // passed on the unscaled clock.
        UnscaledClockScope unscaled;
        menu->StartRoutine(menu->WakeAfter(0.5));
    }
    const double started = t->time.unscaledTime;
    t.Frames(29);
    EXPECT_LT(menu->wokeAt, 0) << "it must not wake at once against the stale game clock";
    // The wait is due in the first of these two frames. The recorded time is what proves the exact
    // moment.
    t.Frames(2);
    EXPECT_NEAR(menu->wokeAt, started + 0.5, 1e-9);

    // One started from the component's own Update needs no scope.
    menu->wokeAt = -1;
    menu->startWaitInUpdate = true;
    t.Frames(1);
    // Taken after the frame whose Update began the wait, so this is the time the wait counts from:
    // 29 frames fall short and the 30th wakes it.
    const double fromUpdate = t->time.unscaledTime;
    t.Frames(29);
    EXPECT_LT(menu->wokeAt, 0);
    t.Frames(1);
    EXPECT_NEAR(menu->wokeAt, fromUpdate + 0.5, 1e-9);
}

TEST_F(PauseFixture, StartsAndUIClicksGoOnWhilePaused) {
    int clicks = 0;
    Ticks* late = nullptr;
    t->Build([&] {
        GameObject& b = t->CreateObject("ResumeButton");
        b.AddComponent<UIRect>();
        b.AddComponent<Button>().AddListener([&] { ++clicks; });
    });
    t->SetPaused(true);
    t->input().TouchEvent(3, TouchPhase::Began, {500, 900});
    // Press and release both arrive before the frame, and a touch that begins and ends within one
    // frame must still make one click.
    t->input().TouchEvent(3, TouchPhase::Ended, {500, 900});
    t.Frames(1);
    EXPECT_EQ(clicks, 1);
    // Added while the game is already paused. It is not exempt, so it gets its Start but no
    // Update.
    t->Build([&] { late = &t->CreateObject("late").AddComponent<Ticks>(); });
    t.Frames(3);
    EXPECT_EQ(late->starts, 1);
    EXPECT_EQ(late->updates, 0);
}

TEST_F(PauseFixture, APauseInTheUIPhaseHoldsThatFrameAndOneInAnUpdateLetsItFinish) {
    struct PauseOnUpdate : Component {
        int order = 0;
        // Keeps the component quiet in the frame where it starts, so that the pause falls in the
        // later frame being measured.
        bool armed = false;
        int executionOrder() const override { return order; }
        void Update() override {
            if (armed) Engine::Get().SetPaused(true);
        }
    };
    t->Build([&] {
        GameObject& b = t->CreateObject("PauseButton");
        b.AddComponent<UIRect>();
        b.AddComponent<Button>().AddListener([] { Engine::Get().SetPaused(true); });
    });
    t.Frames(1);
    int updates = game->updates;
    t->input().TouchEvent(3, TouchPhase::Began, {10, 10});
    t->input().TouchEvent(3, TouchPhase::Ended, {10, 10});
    t.Frames(1);
    EXPECT_TRUE(t->paused());
    // The click is handled before any Update, so the pause already covers the frame it arrives in.
    EXPECT_EQ(game->updates, updates) << "clicked in the UI phase: the frame is paused whole";

    t->SetPaused(false);
    t.Frames(1);
    PauseOnUpdate* pauser = nullptr;
    t->Build([&] { pauser = &t->CreateObject("pauser").AddComponent<PauseOnUpdate>(); });
    pauser->order = -1; // updates before `game`
    t.Frames(1);        // starts
    pauser->armed = true;
    updates = game->updates;
    const int late = game->lateUpdates, ticks = game->routineTicks;
    t.Frames(1);
    EXPECT_TRUE(t->paused());
    // The pauser updates ahead of game, so game's Update, LateUpdate and routine come after the
    // pause was requested and must still run once more.
    EXPECT_EQ(game->updates, updates + 1) << "paused during Updates: the frame finishes";
    EXPECT_EQ(game->lateUpdates, late + 1);
    EXPECT_EQ(game->routineTicks, ticks + 1);
}

TEST(PauseClock, AFrameTimedWindowStopsGameTimeButNotTheUnscaledClock) {
    test::TestEngine t;
    // Turns off the fixed step, so each frame lasts the deltaTime set by the test.
    t->time.fixed = false;
    t->time.deltaTime = 0.02;
    t.Frames(5);
    t->SetPaused(true);
    t.Frames(5);
    t->SetPaused(false);
    t.Frames(5);
    // Ten unpaused frames of 0.02 s make 0.2 s of game time. The unscaled clock and the frame
    // count include the five paused ones.
    EXPECT_NEAR(t->time.time, 10 * 0.02, 1e-12);
    EXPECT_NEAR(t->time.unscaledTime, 15 * 0.02, 1e-12);
    EXPECT_EQ(t->time.frameCount, 15);
}

} // namespace
} // namespace sl
