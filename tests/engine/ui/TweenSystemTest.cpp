// The engine's tweens, stepped by the real frame loop at 1/60 s: ease curves, delays, instant tweens,
// start values taken when a tween begins, endless ping-pong, cancelling, pause, and tweens whose
// object, picture or listener goes away.
#include "engine/ui/TweenSystem.h"
#include "engine/core/Engine.h"
#include "engine/ui/Image.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>
#include <vector>

namespace sl {
namespace {

// Steps a whole engine by counted frames and compares transforms, picture alpha and recorded
// colours with values worked out by hand. The curve tests call EaseValue alone; the Tweens fixture
// starts tweens through the engine's shared TweenSystem, and TweenTargetGone repeats one mixed
// setup for several ways of losing a target. Durations convert at 60 frames per second, so 0.5 s
// is 30 frames, and a tween started between frames already advances in the next one. Values on the
// way are compared within a tolerance, while end values are mostly compared exactly, because a
// finished tween must land on its target.
constexpr float kTol = 1e-4f;

struct EaseCase {
    Ease ease;
    float t;
    float expected;
};

// Binds the table below to TEST_P, so a failing curve point is reported as its own test.
class EaseCurve : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseCurve, GivesTheCurveValue) {
    const EaseCase& c = GetParam();
    EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5f);
}

// InOutCubic at 0.25 is 4 * 0.25^3 = 0.0625, and at 0.75 its mirror 1 - 0.0625. OutBounce is made
// of four arcs that meet near 0.364, 0.727 and 0.909; the four times chosen put one point in each,
// for example 7.5625 * 0.2^2 = 0.3025 in the first.
INSTANTIATE_TEST_SUITE_P(
    Points, EaseCurve,
    ::testing::Values(EaseCase{Ease::Linear, 0.25f, 0.25f}, EaseCase{Ease::Linear, 0.8f, 0.8f},
                      EaseCase{Ease::InOutCubic, 0.25f, 0.0625f}, EaseCase{Ease::InOutCubic, 0.5f, 0.5f},
                      EaseCase{Ease::InOutCubic, 0.75f, 0.9375f}, EaseCase{Ease::OutBounce, 0.2f, 0.3025f},
                      EaseCase{Ease::OutBounce, 0.5f, 0.765625f}, EaseCase{Ease::OutBounce, 0.8f, 0.94f},
                      EaseCase{Ease::OutBounce, 0.95f, 0.984531f}, EaseCase{Ease::InSine, 0.5f, 0.292893f},
                      EaseCase{Ease::InSine, 0.25f, 0.0761205f}));

// The last frame of a tween can step past its end, so the curves must not extrapolate: Linear
// without a clamp would give 1.5 at 1.5 and overshoot the target.
TEST(EaseCurve, EveryCurveRunsFromZeroToOneAndClampsOutside) {
    for (Ease e : {Ease::Linear, Ease::InOutCubic, Ease::OutBounce, Ease::InSine}) {
        EXPECT_FLOAT_EQ(EaseValue(e, 0), 0) << int(e);
        EXPECT_FLOAT_EQ(EaseValue(e, 1), 1) << int(e);
        EXPECT_FLOAT_EQ(EaseValue(e, -0.5f), 0) << int(e);
        EXPECT_FLOAT_EQ(EaseValue(e, 1.5f), 1) << int(e);
    }
}

class Tweens : public ::testing::Test {
  protected:
    test::TestEngine t;
    // Members are initialised in the order they are declared, so this reference must stay below t.
    TweenSystem& tw = t->tweenSystem();
    // Creation happens inside the Build callback, and the pointer carries the object out of it.
    // The engine owns the object; callers get a reference that is good until it is destroyed.
    GameObject& Make(const char* name) {
        GameObject* go = nullptr;
        t->Build([&] { go = &t->CreateObject(name); });
        return *go;
    }
    // A colour listener that records every colour it is handed.
    struct Listener : Component {
        // No frame phase is asked for, so the listener has no part in the frame loop and seen
        // grows through Record alone.
        unsigned framePhases() const override { return 0; }
        std::vector<glm::vec4> seen;
        // A static function fits the callback's shape of component plus colour. The cast is
        // unchecked, so it must be paired with a Listener when the tween is started.
        static void Record(Component& c, glm::vec4 colour) {
            static_cast<Listener&>(c).seen.push_back(colour);
        }
    };
};

TEST_F(Tweens, MoveFollowsItsEaseAndEndsExactlyOnTarget) {
    GameObject& go = Make("panel");
    go.transform().SetLocalPosition({10, -800, 3});
    TweenId id = tw.Move(go, {0, 165, 0}, 0.5, {.ease = Ease::InOutCubic});
    EXPECT_TRUE(tw.IsRunning(id));
    t.Frames(15); // half way: in-out cubic is symmetric
    // Half way between start and target: (10 + 0) / 2 = 5 and (-800 + 165) / 2 = -317.5.
    EXPECT_NEAR(go.transform().localPosition().x, 5, kTol);
    EXPECT_NEAR(go.transform().localPosition().y, -317.5f, kTol);
    t.Frames(15);
    EXPECT_EQ(go.transform().localPosition(), glm::vec3(0, 165, 0));
    // The id stops running in the same frame that sets the final position, not one frame later.
    EXPECT_FALSE(tw.IsRunning(id));
    EXPECT_EQ(tw.CountOn(go), 0u);
}

TEST_F(Tweens, LocalYLeavesXAndZAlone) {
    GameObject& go = Make("message");
    go.transform().SetLocalPosition({7, 100, -2});
    tw.MoveLocalY(go, 400, 1.0);
    t.Frames(15);
    // No ease is given and the motion is linear: 15 of 60 frames is a quarter, so 100 + 0.25 * 300
    // = 175.
    EXPECT_NEAR(go.transform().localPosition().y, 175, kTol);
    // The current y is written back unchanged. A tween that stored the whole position at its start
    // would undo the new x and z on its next step.
    go.transform().SetLocalPosition({9, go.transform().localPosition().y, 4}); // someone else moves x and z
    t.Frames(45);
    EXPECT_EQ(go.transform().localPosition(), glm::vec3(9, 400, 4));
}

TEST_F(Tweens, ADelayedTweenHoldsThenStartsFromTheValueItFindsWhenItBegins) {
    GameObject& go = Make("counter");
    // The delay is 6 frames and the scaling itself 12, so the tween ends at frame 18.
    tw.Scale(go, glm::vec3(2), 0.2, {.delay = 0.1});
    t.Frames(3);
    EXPECT_EQ(go.transform().localScale(), glm::vec3(1)) << "nothing moves during the delay";
    // Changed during the delay: had the start been taken at the call, the tween would begin from 1
    // instead of 0.5.
    go.transform().SetLocalScale(glm::vec3(0.5f));
    t.Frames(3); // begins now, from 0.5
    EXPECT_NEAR(go.transform().localScale().x, 0.5f, kTol);
    t.Frames(6);
    // Half of the 12 frames have passed: 0.5 + 0.5 * (2 - 0.5) = 1.25.
    EXPECT_NEAR(go.transform().localScale().x, 1.25f, kTol);
    t.Frames(6);
    EXPECT_EQ(go.transform().localScale(), glm::vec3(2));
}

TEST_F(Tweens, AnInstantTweenSetsItsTargetAtTheCallOrWhenItsDelayEnds) {
    GameObject& go = Make("panel");
    // With no duration and no delay there is nothing left to track, so the call returns 0 in place
    // of an id.
    EXPECT_EQ(tw.Move(go, {0, -800, 0}, 0), 0u);
    EXPECT_EQ(go.transform().localPosition(), glm::vec3(0, -800, 0)) << "set at the call, before any frame";
    EXPECT_EQ(tw.CountOn(go), 0u);

    // A delay keeps even a tween without duration pending: five frames change nothing, and the
    // sixth sets the target and drops the record.
    tw.Scale(go, glm::vec3(3), 0, {.delay = 0.1});
    t.Frames(5);
    EXPECT_EQ(go.transform().localScale(), glm::vec3(1));
    t.Frames(1);
    EXPECT_EQ(go.transform().localScale(), glm::vec3(3));
    EXPECT_EQ(tw.CountOn(go), 0u);
}

TEST_F(Tweens, ASlideAfterAnInstantJumpStartsFromTheJump) {
    GameObject& go = Make("panel");
    go.transform().SetLocalPosition({0, 165, 0}); // still shown from the last run
    tw.Move(go, {0, -800, 0}, 0, {.ease = Ease::InOutCubic});
    // The jump has already been applied, so this slide takes -800 as its start. If the jump waited
    // for a frame, the slide could start at 165, its own target, and show no movement.
    tw.Move(go, {0, 165, 0}, 0.45, {.ease = Ease::InOutCubic});
    t.Frames(1);
    // One of 27 frames gives 4 * (1/27)^3, about 0.0002, of the 965 units: roughly -799.8.
    EXPECT_LT(go.transform().localPosition().y, -799.0f);
    t.Frames(26);
    EXPECT_EQ(go.transform().localPosition().y, 165);
}

TEST_F(Tweens, PingPongGoesToTheTargetAndBackForever) {
    GameObject& go = Make("marker");
    tw.Scale(go, glm::vec3(2), 0.5, {.pingPong = true});
    struct Sample {
        // Counted from the start of the tween, not from the sample before; the loop steps by the
        // difference.
        int frame;
        float scale;
    };
    // A leg is 30 frames; samples run over twenty round trips.
    const Sample samples[] = {{15, 1.5f},   {30, 2.0f},   {45, 1.5f},   {60, 1.0f},   {75, 1.5f},
                              {90, 2.0f},   {120, 1.0f},  {615, 1.5f},  {630, 2.0f},  {640, 1.666667f},
                              {1200, 1.0f}, {1215, 1.5f}, {2400, 1.0f}, {2430, 2.0f}, {2445, 1.5f}};
    int at = 0;
    for (const Sample& s : samples) {
        t.Frames(s.frame - at);
        at = s.frame;
        EXPECT_NEAR(go.transform().localScale().x, s.scale, 1e-3f) << "frame " << s.frame;
    }
    // An endless tween has no last frame and stays counted until it is cancelled or its target
    // goes.
    EXPECT_EQ(tw.CountOn(go), 1u);
}

TEST_F(Tweens, PictureAlphaAndColourCallbackFollowTheirTweens) {
    GameObject& go = Make("tutorial");
    Image* image = nullptr;
    Listener* listener = nullptr;
    t->Build([&] {
        image = &go.AddComponent<Image>();
        listener = &go.AddComponent<Listener>();
    });
    // Set before the first frame, so the alpha tween rises from 0.
    image->color.a = 0;
    tw.Alpha(*image, 1, 1.0);
    tw.Color(go, {1, 0.5f, 0, 1}, {1, 0.5f, 0, 0}, 0.5, *listener, &Listener::Record);
    t.Frames(15);
    EXPECT_NEAR(image->alpha(), 0.25f, kTol);
    ASSERT_EQ(listener->seen.size(), 15u) << "one colour per frame";
    EXPECT_NEAR(listener->seen.back().a, 0.5f, kTol);
    // Green is 0.5 at both ends of the tween, so blending has to return it unchanged.
    EXPECT_EQ(listener->seen.back().g, 0.5f);
    t.Frames(45);
    EXPECT_EQ(image->alpha(), 1);
    // A tween of 0.5 s makes exactly 30 calls, and the last one delivers the end colour itself.
    ASSERT_EQ(listener->seen.size(), 30u) << "no calls after the colour tween ends";
    EXPECT_EQ(listener->seen.back(), glm::vec4(1, 0.5f, 0, 0));
}

TEST_F(Tweens, CancelStopsEveryTweenOnTheObjectWhereItStands) {
    GameObject& a = Make("a");
    GameObject& b = Make("b");
    Image* image = nullptr;
    Listener* listener = nullptr;
    t->Build([&] {
        image = &a.AddComponent<Image>();
        listener = &b.AddComponent<Listener>();
    });
    tw.Move(a, {0, 100, 0}, 1.0);
    tw.Scale(a, glm::vec3(2), 1.0, {.pingPong = true});
    // This tween is aimed at a component, yet it counts as a's because the picture sits on a.
    tw.Alpha(*image, 0, 1.0);
    // Here a is the object that owns the tween, while the listener sits on b: cancelling a must
    // stop the calls.
    tw.Color(a, glm::vec4(1), glm::vec4(0), 1.0, *listener, &Listener::Record);
    tw.MoveLocalY(a, -50, 0.1, {.delay = 2.0}); // pending: must never begin
    tw.Move(b, {0, 100, 0}, 1.0);
    t.Frames(30);
    tw.Cancel(a);
    EXPECT_EQ(tw.CountOn(a), 0u);
    EXPECT_EQ(tw.CountOn(b), 1u);
    const size_t calls = listener->seen.size();
    // Long enough for the delayed move to have begun and ended: it was due between 2.0 s and 2.1
    // s, and this run reaches 3 s. Reading y as 50 rather than -50 shows that it was dropped.
    t.Frames(150);
    EXPECT_NEAR(a.transform().localPosition().y, 50, kTol);
    EXPECT_NEAR(a.transform().localScale().x, 1.5f, kTol);
    EXPECT_NEAR(image->alpha(), 0.5f, kTol);
    EXPECT_EQ(listener->seen.size(), calls);
    EXPECT_EQ(b.transform().localPosition().y, 100) << "other objects' tweens run on";
}

TEST_F(Tweens, CancelByIdStopsOnlyThatTween) {
    GameObject& go = Make("go");
    TweenId scale = tw.Scale(go, glm::vec3(2), 1.0);
    tw.Move(go, {0, 60, 0}, 1.0);
    t.Frames(30);
    // Half of the 60 frames are done, so the scale stays at 1.5 while the move goes on to its end.
    tw.Cancel(scale);
    t.Frames(30);
    EXPECT_NEAR(go.transform().localScale().x, 1.5f, kTol);
    EXPECT_EQ(go.transform().localPosition().y, 60);
}

TEST_F(Tweens, NothingAdvancesWhileTheEngineIsPaused) {
    GameObject& go = Make("go");
    tw.MoveLocalY(go, 60, 1.0);
    t.Frames(30);
    t->SetPaused(true);
    // The remaining 30 frames would fit in these 120 four times over, so any progress during the
    // pause would show.
    t.Frames(120);
    EXPECT_NEAR(go.transform().localPosition().y, 30, kTol);
    t->SetPaused(false);
    // Carries on from 30 at the old speed: 30 + 15 = 45. Paused time is not made up afterwards.
    t.Frames(15);
    EXPECT_NEAR(go.transform().localPosition().y, 45, kTol);
}

// Each case ends the tween's target in another way; the tween must go without touching freed memory.
enum class Ending { DestroyObject, DestroyParent, DestroyAfterTweenPhase, UnloadScene, DestroyListener };

// Joins the Tweens fixture with a parameter, so the five endings share one setup.
class TweenTargetGone : public Tweens, public ::testing::WithParamInterface<Ending> {};

TEST_P(TweenTargetGone, IsDroppedSafely) {
    // An empty scene to move to; the UnloadScene case needs it registered before it can load it.
    t->RegisterScene("Other", 1, [](Scene&) {});
    GameObject& parent = Make("canvas");
    GameObject* child = nullptr;
    // Stands apart from the canvas, so it survives the loss of the child or its parent and shows
    // whose tweens were dropped.
    GameObject& keeper = Make("keeper");
    Image* image = nullptr;
    Listener* listener = nullptr;
    t->Build([&] {
        child = &t->CreateObject("message", &parent.transform());
        image = &child->AddComponent<Image>();
        listener = &keeper.AddComponent<Listener>();
    });
    // Four tweens go on the child: one endless, one pending, one on its picture and one with a
    // listener elsewhere. The timed ones last 5 s or 300 frames, and the test runs 131, so a
    // missing record was dropped and did not simply finish.
    tw.Scale(*child, glm::vec3(2), 0.5, {.pingPong = true});
    tw.Move(*child, {0, 10, 0}, 5.0, {.delay = 1.0});
    tw.Alpha(*image, 0, 5.0);
    tw.Color(*child, glm::vec4(1), glm::vec4(0), 5.0, *listener, &Listener::Record);
    // A colour tween on a live object whose listener may go.
    tw.Color(keeper, glm::vec4(1), glm::vec4(0), 5.0, *listener, &Listener::Record);
    t.Frames(10);

    const Ending ending = GetParam();
    switch (ending) {
    case Ending::DestroyObject:
        t->Destroy(*child);
        break;
    case Ending::DestroyParent:
        t->Destroy(parent);
        break;
    case Ending::DestroyAfterTweenPhase:
        // Destroyed after this frame's tweens ran, freed at the end of the same frame.
        t->endOfFrame.push_back([&, done = false]() mutable {
            // The hook stays in the list and runs again in later frames, when the child is already
            // freed; the flag limits it to one Destroy.
            if (!done) t->Destroy(*child);
            done = true;
        });
        break;
    case Ending::UnloadScene:
        t->LoadSceneNow("Other");
        break;
    case Ending::DestroyListener:
        t->Destroy(keeper);
        break;
    }
    t.Frames(1);
    // The listener sits on keeper, which is gone in these two cases, so its pointer must not be
    // read there. The null check alone would not catch that.
    const size_t calls = listener && ending != Ending::DestroyListener && ending != Ending::UnloadScene
                             ? listener->seen.size()
                             : 0;
    t.Frames(120);
    if (ending == Ending::DestroyListener) {
        // Five tweens minus the two that call the lost listener leaves the scale, the delayed move
        // and the alpha.
        EXPECT_EQ(tw.activeCount(), 3u) << "the object's own tweens and its picture's stay";
        EXPECT_EQ(tw.CountOn(*child), 3u);
    } else if (ending == Ending::UnloadScene) {
        EXPECT_EQ(tw.activeCount(), 0u);
    } else {
        EXPECT_EQ(tw.activeCount(), 1u) << "only the keeper's colour tween is left";
        EXPECT_EQ(tw.CountOn(keeper), 1u);
        // Both colour tweens used this listener. One call per frame shows that the child's is
        // gone; had it stayed, there would be 240 more.
        EXPECT_EQ(listener->seen.size(), calls + 120) << "the keeper's tween still calls back each frame";
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, TweenTargetGone,
                         ::testing::Values(Ending::DestroyObject, Ending::DestroyParent,
                                           Ending::DestroyAfterTweenPhase, Ending::UnloadScene,
                                           Ending::DestroyListener));

// A callback that starts many tweens makes the records grow while they are being advanced.
struct Spawner : Component {
    unsigned framePhases() const override { return 0; }
    // Must be set before the tween's first frame, since Spawn uses it without a check.
    GameObject* target = nullptr;
    int calls = 0;
    static void Spawn(Component& c, glm::vec4) {
        auto& self = static_cast<Spawner&>(c);
        ++self.calls;
        TweenSystem& tw = Engine::Get().tweenSystem();
        // Starting this many at once may force the system's storage to move while the loop that
        // made this call is still walking it.
        for (int i = 0; i < 300; ++i)
            tw.MoveLocalY(*self.target, float(i), 1.0);
        // Removes the new tweens again inside the same callback, so the target ends each call with
        // none.
        tw.Cancel(*self.target);
    }
};

TEST_F(Tweens, CallbacksMayStartAndCancelTweensWhileTweensAdvance) {
    GameObject& host = Make("host");
    GameObject& target = Make("target");
    Spawner* spawner = nullptr;
    t->Build([&] { spawner = &host.AddComponent<Spawner>(); });
    spawner->target = &target;
    tw.Color(host, glm::vec4(0), glm::vec4(1), 0.1, *spawner, &Spawner::Spawn);
    // Started after the colour tween, to be a record that is still waiting while the callback
    // changes the set.
    tw.Scale(host, glm::vec3(2), 0.1);
    t.Frames(6);
    // 0.1 s is 6 frames, so 6 * 300 = 1800 tweens were started and cancelled along the way.
    EXPECT_EQ(spawner->calls, 6);
    EXPECT_EQ(host.transform().localScale(), glm::vec3(2)) << "records after the callback still advance";
    EXPECT_EQ(tw.CountOn(target), 0u);
    EXPECT_EQ(tw.activeCount(), 0u);
}

} // namespace
} // namespace sl
