// The input layer: touch phases across frames, keys, and clicks routed to buttons.
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIRect.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Writes down what a game component sees in its Update, such as "1began" for finger 1. The key
// checks are separate ifs, so the frame of a press logs both "space down" and "space held", in
// that order.
struct Watch : Component {
    std::vector<std::string> log;
    void Update() override {
        Input& in = Engine::Get().input();
        for (int i = 0; i < in.touchCount(); ++i)
            log.push_back(std::to_string(in.GetTouch(i).fingerId) + TouchPhaseName(in.GetTouch(i).phase));
        if (in.GetKeyDown(Key::Space)) log.push_back("space down");
        if (in.GetKey(Key::Space)) log.push_back("space held");
        if (in.GetKeyUp(Key::Space)) log.push_back("space up");
    }
};

struct InputFixture : ::testing::Test {
    test::TestEngine t;
    Watch* w = nullptr;
    void SetUp() override {
        t->Build([&] { w = &t->CreateObject("w").AddComponent<Watch>(); });
    }
    // Empties the log before running the frame, so the result holds that frame's entries alone.
    // Events sent before the call are the ones the frame sees.
    std::vector<std::string> Frame() {
        w->log.clear();
        t.Frames(1);
        return w->log;
    }
};

// With no new event a touch turns from began to stationary by itself. After its ended frame it is
// gone from the list, so the last log is empty.
TEST_F(InputFixture, TouchesGoThroughTheirPhasesOneFrameEach) {
    Input& in = t->input();
    in.TouchEvent(1, TouchPhase::Began, {10, 10});
    EXPECT_EQ(Frame(), std::vector<std::string>({"1began"}));
    EXPECT_EQ(Frame(), std::vector<std::string>({"1stationary"}));
    in.TouchEvent(1, TouchPhase::Ended, {10, 10});
    EXPECT_EQ(Frame(), std::vector<std::string>({"1ended"}));
    EXPECT_TRUE(Frame().empty());
}

TEST_F(InputFixture, ATapShorterThanAFrameStillShowsItsBeginning) {
    Input& in = t->input();
    in.TouchEvent(2, TouchPhase::Began, {10, 10});
    // Both events arrive before any frame has run. The end has to wait for the second frame,
    // otherwise the game would never see this finger begin.
    in.TouchEvent(2, TouchPhase::Ended, {10, 10});
    EXPECT_EQ(Frame(), std::vector<std::string>({"2began"}));
    EXPECT_EQ(Frame(), std::vector<std::string>({"2ended"}));
}

TEST_F(InputFixture, KeysAreDownForOneFrameHeldUntilReleasedThenUpForOneFrame) {
    Input& in = t->input();
    in.KeyEvent(Key::Space, true);
    EXPECT_EQ(Frame(), std::vector<std::string>({"space down", "space held"}));
    in.KeyEvent(Key::Space, true); // key repeat from the platform is not a new press
    EXPECT_EQ(Frame(), std::vector<std::string>({"space held"}));
    // The release frame logs "space up" without "space held": a key counts as held from its press
    // frame up to, but not including, the frame of its release.
    in.KeyEvent(Key::Space, false);
    EXPECT_EQ(Frame(), std::vector<std::string>({"space up"}));
    EXPECT_TRUE(Frame().empty());
}

TEST_F(InputFixture, APressThatEndsOnTheSameButtonClicksItAndTheTouchStillReachesTheGame) {
    int clicks = 0;
    Button* b = nullptr;
    t->Build([&] {
        GameObject& go = t->CreateObject("play");
        UIRect& r = go.AddComponent<UIRect>();
        r.anchorMin = {0.0f, 0.0f};
        r.anchorMax = {0.5f, 0.5f};
        b = &go.AddComponent<Button>();
    });
    b->AddListener([&] { ++clicks; });
    Input& in = t->input();
    in.TouchEvent(1, TouchPhase::Began, {100, 100});
    // The press lies on the button, yet the component still sees it: buttons don't swallow
    // touches.
    EXPECT_EQ(Frame(), std::vector<std::string>({"1began"}));
    // The finger has moved from (100, 100) to (110, 120) but is still on the button, so small
    // movement doesn't spoil a click.
    in.TouchEvent(1, TouchPhase::Ended, {110, 120});
    Frame();
    EXPECT_EQ(clicks, 1);
    // Released outside the button: no click. Cancelled: no click.
    in.TouchEvent(1, TouchPhase::Began, {100, 100});
    Frame();
    in.TouchEvent(1, TouchPhase::Ended, {900, 1500});
    Frame();
    in.TouchEvent(3, TouchPhase::Began, {100, 100});
    Frame();
    // Cancelled at the very point where it began, so the phase alone must prevent the click.
    in.TouchEvent(3, TouchPhase::Canceled, {100, 100});
    Frame();
    EXPECT_EQ(clicks, 1);
    // The same press and release now land on a button that is switched off. The count stays at 1
    // from the first click.
    b->SetInteractable(false);
    in.TouchEvent(1, TouchPhase::Began, {100, 100});
    Frame();
    in.TouchEvent(1, TouchPhase::Ended, {100, 100});
    Frame();
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace sl

namespace sl {
namespace {

TEST_F(InputFixture, ATapWithinOneFrameClicksInThatFrameAndOnlyOnce) {
    int clicks = 0;
    Button* b = nullptr;
    t->Build([&] {
        GameObject& go = t->CreateObject("tap");
        go.AddComponent<UIRect>();
        b = &go.AddComponent<Button>();
    });
    b->AddListener([&] { ++clicks; });
    t->input().TouchEvent(4, TouchPhase::Began, {50, 50});
    t->input().TouchEvent(4, TouchPhase::Ended, {50, 50});
    EXPECT_EQ(Frame(), std::vector<std::string>({"4began"}));
    // The click comes in the frame where the game still sees "4began", although the release was
    // already queued. When "4ended" is shown a frame later, the button must not count that release
    // again.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Frame(), std::vector<std::string>({"4ended"}));
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace sl
