// The built-in advert service as the game meets it: answers on later frames, loads used up by shows,
// the card and its countdown, early closes, --ads rules, the input script's `ad` line, scene reloads.
#include "online/HouseAdService.h"
#include "ui/adverts/AdvertCard.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "online/AdRecorder.h"
#include "support/TestEngine.h"
#include "support/TraceLog.h"

#include <cmath>
#include <gtest/gtest.h>

namespace sl {
namespace {

// Drives the advert service directly, with a recorder as its listener and an empty scene around
// it. Ready installs and initialises the service and then empties the recorder, so a test's list
// starts with its own requests. Requests are answered on later frames: tests step the engine, then
// compare the recorded lines and their times with what was asked. The card is found by object
// name, as it exists only while an advert is up. All times are engine time at 60 frames a second,
// which makes the timing checks independent of the machine.
constexpr double kFrame = 1.0 / 60;
const std::string kRewarded = "Rewarded_Android";
const std::string kInterstitial = "Interstitial_Android";

struct AdService : ::testing::Test {
    test::TestEngine t{false};
    test::AdRecorder rec;
    HouseAdService* ads = nullptr;

    // The scene is empty but registered, so that tests can reload it under the service.
    void SetUp() override {
        t->RegisterScene("Play", 0, [](Scene&) {});
        t->LoadSceneNow("Play");
    }
    void Install(const std::vector<std::string>& options = {}) {
        AdsSettings s;
        std::string error;
        ASSERT_TRUE(AdsSettings::Parse(options, s, error)) << error;
        ads = &HouseAdService::Install(s);
        AdvertCard::UseFor(*ads);
    }
    // Initialisation is answered after one frame, so two are enough. Both recorder lists are
    // emptied together, which keeps rec.at[0] the time of rec.heard[0].
    void Ready(const std::vector<std::string>& options = {}) {
        Install(options);
        ads->Initialize("test-game", true, &rec, rec.token());
        t.Frames(2);
        ASSERT_TRUE(ads->isInitialized());
        rec.heard.clear();
        rec.at.clear();
    }
    void Seconds(double s) { t.Frames(int(std::llround(s * 60))); }
    double Now() { return t->time.time; }
    // Needs an initialised service. One second is twice the longest load delay the tests allow,
    // 0.5 seconds.
    void LoadAndWait(const std::string& unit) {
        ads->Load(unit, &rec, rec.token());
        Seconds(1);
        ASSERT_TRUE(ads->isLoaded(unit));
    }
    // The card as a player sees it: null when hidden.
    GameObject* Card() { return t->Find(AdvertCard::kCardName); }
    // Gives an empty string when no card is up, so callers can tell a vanished card from a changed
    // number.
    std::string Countdown() {
        GameObject* go = t->Find("AdCountdown");
        return go ? go->GetComponent<Text>()->text() : "";
    }
    // Null once the card has closed, so tests check it before clicking.
    Button* CloseButton() {
        GameObject* go = t->Find(AdvertCard::kCloseButtonName);
        return go ? go->GetComponent<Button>() : nullptr;
    }
};

TEST_F(AdService, InitialisationAnswersOnALaterFrameNeverInsideTheCall) {
    Install();
    EXPECT_TRUE(ads->isSupported());
    ads->Initialize("test-game", true, &rec, rec.token());
    // Checked before any frame runs: an answer given inside the call would already be in the list.
    EXPECT_TRUE(rec.heard.empty());
    EXPECT_FALSE(ads->isInitialized());
    t.Frames(1);
    EXPECT_TRUE(ads->isInitialized());
    EXPECT_EQ(rec.heard, std::vector<std::string>{"init"});
}

TEST_F(AdService, LivesInThePersistentSceneOnePerRun) {
    Install();
    EXPECT_EQ(&HouseAdService::Instance(), ads);
    EXPECT_EQ(&AdvertService::Get(), static_cast<AdvertService*>(ads));
    // Being in the persistent scene is what lets the service, its loads and a running advert
    // outlive a scene reload.
    EXPECT_EQ(ads->gameObject().scene(), &t->persistentScene());
}

// One unit with its expected length and the countdown text at the show and half a second before
// the end.
struct LengthCase {
    std::string unit;
    double length;
    const char* firstCountdown;
    const char* lastCountdown;
};

class AdServiceLengths : public AdService, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(AdServiceLengths, ALoadedAdvertShowsItsCardAndCompletesAfterItsLength) {
    const LengthCase& c = GetParam();
    Ready();
    const double asked = Now();
    ads->Load(c.unit, &rec, rec.token());
    EXPECT_FALSE(ads->isLoaded(c.unit));
    Seconds(1);
    ASSERT_EQ(rec.heard, std::vector<std::string>{"loaded " + c.unit});
    // The load must take between 0.3 and 0.5 seconds, measured from the request to the recorded
    // answer.
    EXPECT_GE(rec.at[0] - asked, 0.3);
    EXPECT_LE(rec.at[0] - asked, 0.5);
    ASSERT_TRUE(ads->isLoaded(c.unit));

    const double shown = Now();
    ads->Show(c.unit, &rec, rec.token());
    ASSERT_NE(Card(), nullptr) << "the card is up at once";
    EXPECT_TRUE(ads->isShowing());
    EXPECT_FALSE(ads->isLoaded(c.unit)) << "a show uses the load up";
    EXPECT_EQ(Countdown(), c.firstCountdown);
    EXPECT_EQ(Card()->GetComponent<UIRect>()->sortingOrder, AdvertCard::kCardSortingOrder);
    GameObject* portrait = t->Find("AdPortrait");
    ASSERT_NE(portrait, nullptr);
    // A prefix test: rfind limited to position 0 returns 0 only when the name begins with
    // "portrait_".
    EXPECT_EQ(portrait->GetComponent<Image>()->sprite().rfind("portrait_", 0), 0u);
    EXPECT_NE(t->Find("AdCopy"), nullptr);
    EXPECT_NE(CloseButton(), nullptr);

    // Half a second before the end the card is still up. The remaining 0.5 counts as 1, so the
    // countdown is rounded up and does not reach 0 on screen. The next second carries the advert
    // past its end.
    Seconds(c.length - 0.5);
    EXPECT_NE(Card(), nullptr);
    EXPECT_EQ(Countdown(), c.lastCountdown);
    Seconds(1);
    EXPECT_EQ(Card(), nullptr);
    EXPECT_FALSE(ads->isShowing());
    ASSERT_EQ(rec.heard, (std::vector<std::string>{"loaded " + c.unit, "start " + c.unit,
                                                   "complete " + c.unit + " completed"}));
    // Two frames, about 0.033 seconds, allow for the end falling between frames and the answer
    // coming on a later one. The 1e-9 absorbs rounding in the sums.
    EXPECT_NEAR(rec.When("complete " + c.unit + " completed") - shown, c.length, 2 * kFrame + 1e-9);

    // Shown once, it must load again before the next show.
    ads->Show(c.unit, &rec, rec.token());
    t.Frames(1);
    EXPECT_EQ(rec.heard.back(), "show failed " + c.unit + " NOT_READY");
    EXPECT_EQ(Card(), nullptr);
}

// The unit decides both the length and the wording: a rewarded advert promises its reward, an
// interstitial says when it closes.
INSTANTIATE_TEST_SUITE_P(Units, AdServiceLengths,
                         ::testing::Values(LengthCase{kRewarded, HouseAdService::kRewardedSeconds,
                                                      "Reward in 6", "Reward in 1"},
                                           LengthCase{kInterstitial, HouseAdService::kInterstitialSeconds,
                                                      "Closes in 5", "Closes in 1"}));

TEST_F(AdService, TheCountdownTextChangesOnlyWhenItsNumberDoes) {
    Ready();
    LoadAndWait(kRewarded);
    ads->Show(kRewarded, &rec, rec.token());
    std::vector<std::string> seen{Countdown()};
    // 400 frames are about 6.7 seconds, enough to see every number go by.
    for (int i = 0; i < 400; ++i) {
        t.Frames(1);
        // A text is added only when it differs from the last one, so a number that flickered back
        // would appear twice and fail the comparison. Empty texts, read after the card has gone,
        // are left out.
        if (Countdown() != seen.back() && !Countdown().empty()) seen.push_back(Countdown());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Reward in 6", "Reward in 5", "Reward in 4", "Reward in 3",
                                              "Reward in 2", "Reward in 1"}));
}

TEST_F(AdService, ShowsAndLoadsThatCannotBeServedFailThroughTheirCallbacks) {
    Install();
    ads->Load(kRewarded, &rec, rec.token());
    ads->Show(kRewarded, &rec, rec.token());
    EXPECT_TRUE(rec.heard.empty());
    t.Frames(1);
    // The unit is not loaded either, yet the missing initialisation is the reason given, so that
    // check comes first. The answers keep the order of the requests.
    EXPECT_EQ(rec.heard, (std::vector<std::string>{"load failed " + kRewarded + " NOT_INITIALIZED",
                                                   "show failed " + kRewarded + " NOT_INITIALIZED"}));

    Ready();
    ads->Show(kInterstitial, &rec, rec.token());
    t.Frames(1);
    EXPECT_EQ(rec.heard, std::vector<std::string>{"show failed " + kInterstitial + " NOT_READY"});
    EXPECT_EQ(Card(), nullptr);
}

TEST_F(AdService, ASecondShowWhileTheCardIsUpIsRefusedAndTheFirstRunsOn) {
    Ready();
    LoadAndWait(kRewarded);
    // The interstitial is loaded too, so its refusal can only come from the advert already on
    // screen and not from a missing load.
    LoadAndWait(kInterstitial);
    rec.heard.clear();
    ads->Show(kRewarded, &rec, rec.token());
    ads->Show(kInterstitial, &rec, rec.token());
    // One frame delivers both answers, in the order the shows were asked for.
    t.Frames(1);
    EXPECT_EQ(rec.heard, (std::vector<std::string>{"start " + kRewarded,
                                                   "show failed " + kInterstitial + " ALREADY_SHOWING"}));
    EXPECT_TRUE(ads->isLoaded(kInterstitial)) << "the refused show keeps its load";
    EXPECT_EQ(ads->showingUnit(), kRewarded);
}

// Closing early costs a rewarded advert its completion, while an interstitial counts as completed
// whenever it is closed.
struct CloseCase {
    std::string unit;
    double closeAfter;
    const char* state;
};

class AdServiceClose : public AdService, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(AdServiceClose, TheCloseButtonEndsTheAdvert) {
    const CloseCase& c = GetParam();
    Ready();
    LoadAndWait(c.unit);
    ads->Show(c.unit, &rec, rec.token());
    Seconds(c.closeAfter);
    ASSERT_NE(CloseButton(), nullptr);
    CloseButton()->Click();
    // The card goes inside the click itself; the completion is heard only after the next frame.
    EXPECT_EQ(Card(), nullptr);
    t.Frames(1);
    EXPECT_EQ(rec.heard.back(), "complete " + c.unit + " " + c.state);
    // Waits past the moment the advert would have ended by itself, so a timer left running would
    // show up as a different last answer.
    Seconds(HouseAdService::kRewardedSeconds);
    EXPECT_EQ(rec.heard.back(), "complete " + c.unit + " " + c.state) << "one completion only";
}

INSTANTIATE_TEST_SUITE_P(Early, AdServiceClose,
                         ::testing::Values(CloseCase{kRewarded, 2.0, "skipped"},
                                           CloseCase{kInterstitial, 1.0, "completed"}));

TEST_F(AdService, AClickOnTheCardIsReportedAndTheAdvertRunsOn) {
    Ready();
    LoadAndWait(kInterstitial);
    ads->Show(kInterstitial, &rec, rec.token());
    t.Frames(1);
    // The panel is a button of its own, separate from the close button, so pressing it reports a
    // click without ending anything.
    t->Find("AdCardPanel")->GetComponent<Button>()->Click();
    t.Frames(1);
    EXPECT_EQ(rec.heard.back(), "click " + kInterstitial);
    EXPECT_TRUE(ads->isShowing());
}

struct RuleCase {
    std::vector<std::string> options;
    std::string unit;
    std::vector<std::string> heard; // after a load, and a show when it loaded
    double endsAfter;               // seconds from the show to its answer, or 0
};

class AdServiceRules : public AdService, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(AdServiceRules, FollowTheAdsOption) {
    const RuleCase& c = GetParam();
    Ready(c.options);
    ads->Load(c.unit, &rec, rec.token());
    // Two seconds are far beyond the normal load delay, so an empty list after them means the load
    // was really left unanswered.
    Seconds(2);
    double shown = -1;
    // Units whose load failed or never answered are not shown, so their expected lists end with
    // the load.
    if (ads->isLoaded(c.unit)) {
        shown = Now();
        ads->Show(c.unit, &rec, rec.token());
        // Long enough for either kind of advert to finish, with a second to spare.
        Seconds(HouseAdService::kRewardedSeconds + 1);
    }
    EXPECT_EQ(rec.heard, c.heard);
    // A zero means that nothing was shown and there is no time to check. Otherwise the last answer
    // is timed from the show.
    if (c.endsAfter > 0) {
        EXPECT_NEAR(rec.at.back() - shown, c.endsAfter, 2 * kFrame + 1e-9);
    }
}

// A bare rule such as "load=never" applies to whichever unit is asked for, while one with a unit
// in front applies to that unit alone. The rule for Rewarded_Android_3 must therefore leave
// Rewarded_Android untouched, although one name begins with the other. A failing show answers
// after about one frame, without a start.
INSTANTIATE_TEST_SUITE_P(
    AdsOptions, AdServiceRules,
    ::testing::Values(
        RuleCase{{"fail-load"}, kRewarded, {"load failed " + kRewarded + " NO_FILL"}, 0},
        RuleCase{{"load=never"}, kInterstitial, {}, 0},
        RuleCase{{"Rewarded_Android_3:load=fail"},
                 kRewarded,
                 {"loaded " + kRewarded, "start " + kRewarded, "complete " + kRewarded + " completed"},
                 HouseAdService::kRewardedSeconds},
        RuleCase{{"Rewarded_Android:show=skip"},
                 kRewarded,
                 {"loaded " + kRewarded, "start " + kRewarded, "complete " + kRewarded + " skipped"},
                 HouseAdService::kSkipRuleSeconds},
        RuleCase{
            {"show=unknown"},
            kInterstitial,
            {"loaded " + kInterstitial, "start " + kInterstitial, "complete " + kInterstitial + " unknown"},
            HouseAdService::kInterstitialSeconds},
        RuleCase{{"fail-show"},
                 kRewarded,
                 {"loaded " + kRewarded, "show failed " + kRewarded + " VIDEO_PLAYER_ERROR"},
                 kFrame}));

TEST_F(AdService, NoneMeansNotSupportedAndNothingInitialises) {
    Install({"none"});
    EXPECT_FALSE(ads->isSupported());
    ads->Initialize("test-game", true, &rec, rec.token());
    t.Frames(1);
    EXPECT_FALSE(ads->isInitialized());
    // Even without support the call is answered, on a later frame like the others, so a caller
    // waiting for initialisation is not left hanging.
    EXPECT_EQ(rec.heard, std::vector<std::string>{"init failed INTERNAL_ERROR"});
}

// The word in the script line and the answer the listener should hear for it.
struct ScriptCase {
    std::string result;
    std::string heard;
};

class AdServiceScript : public AdService, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(AdServiceScript, TheAdLineEndsTheAdvertOnScreenWithItsResult) {
    Ready();
    LoadAndWait(kRewarded);
    ads->Show(kRewarded, &rec, rec.token());
    // Half a second in, the advert has started and is nowhere near its own end, so whatever ends
    // it must be the script line.
    t.Frames(30);
    // As the input script's `ad` line does it.
    HouseAdService::EndFromScriptLine("Interstitial_Android", GetParam().result);
    EXPECT_TRUE(ads->isShowing()) << "another unit's line leaves the advert on screen";
    HouseAdService::EndFromScriptLine(kRewarded, GetParam().result);
    EXPECT_FALSE(ads->isShowing());
    EXPECT_EQ(Card(), nullptr);
    // The advert ends at once, but its answer still waits for the next frame.
    t.Frames(1);
    EXPECT_EQ(rec.heard.back(), GetParam().heard);
}

// "fail" ends an advert that has already started, yet it is reported as a failed show and not as a
// completion.
INSTANTIATE_TEST_SUITE_P(Results, AdServiceScript,
                         ::testing::Values(ScriptCase{"complete", "complete " + kRewarded + " completed"},
                                           ScriptCase{"skip", "complete " + kRewarded + " skipped"},
                                           ScriptCase{"unknown", "complete " + kRewarded + " unknown"},
                                           ScriptCase{"fail",
                                                      "show failed " + kRewarded + " VIDEO_PLAYER_ERROR"}));

TEST_F(AdService, APlaySceneReloadKeepsTheLoadAndTheAdvertOnScreen) {
    Ready();
    LoadAndWait(kInterstitial);
    LoadAndWait(kRewarded);
    t->LoadScene("Play");
    // Lets the requested reload take place before the loads are checked.
    t.Frames(2);
    EXPECT_TRUE(ads->isLoaded(kInterstitial));
    EXPECT_EQ(&HouseAdService::Instance(), ads);

    const double shown = Now();
    ads->Show(kRewarded, &rec, rec.token());
    Seconds(1);
    // Reloads one second into the advert. The final check still measures the full length from the
    // show, so the reload may neither restart nor pause the timer.
    t->LoadScene("Play");
    Seconds(1);
    EXPECT_NE(Card(), nullptr) << "the reload does not cut the advert off";
    Seconds(HouseAdService::kRewardedSeconds);
    EXPECT_EQ(rec.heard.back(), "complete " + kRewarded + " completed");
    EXPECT_NEAR(rec.When("complete " + kRewarded + " completed") - shown, HouseAdService::kRewardedSeconds,
                2 * kFrame + 1e-9);
}

// The life flag is dropped while the load is still pending. The service must check it when it
// answers, not only when it is asked, and must still record the load.
TEST_F(AdService, AListenerWhoseLifeEndedHearsNothing) {
    Ready();
    ads->Load(kRewarded, &rec, rec.token());
    *rec.life = false;
    Seconds(1);
    EXPECT_TRUE(rec.heard.empty());
    EXPECT_TRUE(ads->isLoaded(kRewarded)) << "the load still counts for the next asker";
}

TEST_F(AdService, ATapOnTheCloseButtonSkipsARewardedAdvertAndTheBackdropTakesOtherTaps) {
    Ready();
    LoadAndWait(kRewarded);
    ads->Show(kRewarded, &rec, rec.token());
    t.Frames(1);
    // The corner point lies on the dimmed backdrop, outside the card's panel.
    glm::vec2 close{}, corner{8, 8};
    ASSERT_TRUE(t->ui().CenterOf(AdvertCard::kCloseButtonName, close));
    glm::vec4 panel =
        t->Find("AdCardPanel")->GetComponent<UIRect>()->ScreenRect(t->screenWidth, t->screenHeight);
    // ScreenRect gives two opposite corners: x and y are the lower bounds, z and w the upper ones.
    EXPECT_TRUE(close.x > panel.x && close.x < panel.z && close.y > panel.y && close.y < panel.w)
        << "the close button sits on the card";
    // The hit must be the card's root, so that a tap beside the panel stops there and does not
    // reach the game behind.
    EXPECT_EQ(t->ui().HitTest(corner, t->screenWidth, t->screenHeight), Card()->GetComponent<UIRect>());
    glm::vec2 tap = corner;
    bool pending = true;
    // The driver sends one complete tap each time `pending` is set and then does nothing, so
    // changing `tap` and setting the flag again reuses it. It holds references to these locals and
    // is therefore removed before the test ends.
    t->input().drivers.push_back([&](Input& in, Engine&) {
        if (!pending) return;
        pending = false;
        in.TouchEvent(7, TouchPhase::Began, tap);
        in.TouchEvent(7, TouchPhase::Ended, tap);
    });
    t.Frames(2);
    EXPECT_TRUE(ads->isShowing());
    tap = close;
    pending = true;
    t.Frames(2);
    EXPECT_FALSE(ads->isShowing());
    EXPECT_EQ(rec.heard.back(), "complete " + kRewarded + " skipped");
    t->input().drivers.pop_back();
}

TEST_F(AdService, EscapeClosesTheCardAndEnterOnTheFocusedCloseButtonToo) {
    Ready();
    // Each key gets an advert of its own, loaded again because the previous show used the load up.
    for (const Key key : {Key::Escape, Key::Enter}) {
        SCOPED_TRACE(int(key));
        LoadAndWait(kRewarded);
        ads->Show(kRewarded, &rec, rec.token());
        t.Frames(1);
        // Enter acts on the focused element, so the focus has to be on the close button first.
        // Escape needs no focus.
        if (key == Key::Enter) {
            // The first arrow press shows the focus, on the close button.
            t->input().drivers.push_back([](Input& in, Engine&) { in.KeyEvent(Key::Down, true); });
            t.Frames(1);
            // Removed after one frame so that the same key press is not sent again on the next.
            t->input().drivers.pop_back();
            t.Frames(1);
            ASSERT_EQ(t->ui().focused, t->Find(AdvertCard::kCloseButtonName)->GetComponent<UIRect>());
        }
        t->input().drivers.push_back([key](Input& in, Engine&) { in.KeyEvent(key, true); });
        t.Frames(1);
        t->input().drivers.pop_back();
        t.Frames(1);
        EXPECT_FALSE(ads->isShowing());
        EXPECT_EQ(rec.heard.back(), "complete " + kRewarded + " skipped");
    }
}

TEST_F(AdService, EveryStepIsTraced) {
    test::TempDir dir;
    const std::string file = (dir.path / "trace.jsonl").string();
    // Opened before the service is installed, so that the initialisation is in the trace too.
    ASSERT_TRUE(t->trace.Open(file));
    Install({"Interstitial_Android:load=fail"});
    ads->Initialize("test-game", true, &rec, rec.token());
    t.Frames(1);
    // Does not wait for the answer: both loads are outstanding together, which is why the trace
    // has two "load" lines before the first result.
    ads->Load(kInterstitial, &rec, rec.token());
    LoadAndWait(kRewarded);
    ads->Show(kRewarded, &rec, rec.token());
    t.Frames(1);
    t->Find("AdCardPanel")->GetComponent<Button>()->Click();
    // The advert runs its full length and completes. Its load is used up, so the show after it is
    // traced as NOT_READY.
    Seconds(HouseAdService::kRewardedSeconds);
    ads->Show(kRewarded, &rec, rec.token());
    t.Frames(1);
    // Closed before the file is read back, so that all of its lines are there.
    t->trace.Close();
    std::vector<std::string> seen;
    for (const auto& e : test::Events(test::ReadTrace(file), "ad")) {
        // Builds one line from the operation and whichever fields the event has, in a fixed order.
        // A failed load gives its unit, then its stage, then its kind: "fail Interstitial_Android
        // load NO_FILL".
        std::string line = e["op"].get<std::string>();
        for (const char* key : {"unit", "state", "stage", "kind"})
            if (e.contains(key)) line += " " + e[key].get<std::string>();
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "init", "init completed", "load Interstitial_Android", "load Rewarded_Android",
                        "fail Interstitial_Android load NO_FILL", "loaded Rewarded_Android",
                        "show Rewarded_Android", "start Rewarded_Android", "click Rewarded_Android",
                        "complete Rewarded_Android completed", "show Rewarded_Android",
                        "fail Rewarded_Android show NOT_READY"}));
}

} // namespace
} // namespace sl
