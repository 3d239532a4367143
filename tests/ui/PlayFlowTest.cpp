// The play scene's whole loop as a player goes through it: start screen and tutorial, a run and its
// game over, the continue offer and its advert, replay and the interstitial, the gem reward, pause.
#include "support/PlayFlow.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/GameManager.h"
#include "online/HouseAdService.h"
#include "skier/Player.h"
#include "ui/UIPlayScene.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

// Stored count of game overs since the last interstitial. The tests seed it through storedInts and
// read it back with StoredInt: a game over adds one, and an interstitial that really shows sets it
// to 0.
constexpr const char* kSession = "sessionBeforeInterstitialAd";

bool InState(Flow& f, GameState s) {
    return f.gm().state == s;
}

std::string TextOf(Flow& f, const std::string& name) {
    GameObject* go = f.e().Find(name);
    Text* t = go ? go->GetComponent<Text>() : nullptr;
    return t ? t->text() : "<none>";
}

// False also when the object or its Button is missing, so a wait can poll it before the button is
// there; a false answer alone does not tell missing from disabled.
bool Interactable(Flow& f, const std::string& name) {
    GameObject* go = f.e().Find(name);
    Button* b = go ? go->GetComponent<Button>() : nullptr;
    return b && b->interactable();
}

// The opacity an object is drawn at: its picture's, or its label's.
float Opacity(Flow& f, const std::string& name) {
    // -1 means there is no such object, or nothing on it with a colour. That is also below 0.5, so
    // a "drawn dimmed" check needs a later check for 1.0 on the same name to prove the object is
    // there. With both components the Image wins.
    GameObject* go = f.e().Find(name);
    if (!go) return -1;
    if (Image* img = go->GetComponent<Image>()) return img->color.a;
    if (Text* t = go->GetComponent<Text>()) return t->color.a;
    return -1;
}

// Selects by sound name first and then keeps the "play" events alone, so other operations logged
// for the same sound are not counted.
std::vector<Json> Plays(const std::vector<Json>& trace, const std::string& sound) {
    std::vector<Json> out;
    for (const Json& j : Events(trace, "sound", "name", sound))
        if (j["op"] == "play") out.push_back(j);
    return out;
}

// A tap on the right half of the screen: one carve to the right.
void CarveRight(Flow& f) {
    // The point comes from the current screen size, so it stays right of the middle at any
    // resolution. Began and Ended carry the same touch id and have a frame between them, so the
    // press and the release reach the game in different frames.
    const glm::vec2 at(float(f.e().screenWidth) * 0.8f, float(f.e().screenHeight) * 0.5f);
    f.e().input().TouchEvent(7, TouchPhase::Began, at);
    f.Frames(1);
    f.e().input().TouchEvent(7, TouchPhase::Ended, at);
    f.Frames(1);
}

// One carve and no more steering: the skier swings on and leaves the course within a few seconds.
void ShortRun(Flow& f) {
    f.StartRun();
    f.Seconds(0.5);
    CarveRight(f);
    // A failed ASSERT here leaves only this helper; the calling test goes on, and its own checks
    // then report the state it finds.
    ASSERT_TRUE(f.Until([&] { return InState(f, GameState::levelGameOver); }, 30));
}

// Best runs of 79 and 80 sit on either side of the limit, and -1 covers a store with no best run
// at all. The waits add up from the start of the scene: 1.0 s, 1.2 s, then 2.2 s.
TEST(PlayFlow, TheStartScreenOffersTheTutorialOnlyBelowEightyMeters) {
    struct Case {
        int best; // -1: nothing stored
        bool tutorial;
    } cases[] = {{-1, true}, {79, true}, {80, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.best);
        FlowSetup s;
        // For -1 the key is left out altogether, which is a different start from a stored best of
        // 0.
        if (c.best >= 0) s.storedInts["highScore"] = c.best;
        Flow f(s);
        EXPECT_TRUE(f.Shown("StartScreen"));
        EXPECT_FALSE(f.Shown("levelPlayUI"));
        f.Seconds(1.0);
        EXPECT_FALSE(f.Shown("StartStartArea")) << "the tap area comes 1.1 s after the start";
        // 1.0 s and 1.2 s lie on either side of the 1.1 s at which the tap area appears, so coming
        // too early and coming too late both fail.
        f.Seconds(0.2);
        EXPECT_TRUE(f.Shown("StartStartArea"));
        // Now 2.2 s in, half a second after the fade ends at 1.7 s, so the opacity has settled at
        // 1.
        f.Seconds(1.0);
        EXPECT_EQ(f.Shown("tutorial"), c.tutorial);
        if (c.tutorial) {
            Image* img = f.e().Find("tutorialImage_1")->GetComponent<Image>();
            EXPECT_NEAR(img->alpha(), 1.0f, 0.02f) << "faded in from 0.7 s to 1.7 s";
        }
        // The first start stores the free character as chosen and unlocked.
        EXPECT_EQ(f.StoredInt("currentPlayerSelected"), 0);
        EXPECT_TRUE(f.Stored("unlockedplayer_0"));
        if (c.best >= 0) {
            EXPECT_EQ(TextOf(f, "highScoreText"), "Best run: " + std::to_string(c.best) + "m");
        }
    }
}

// The tap on TAP TO START starts the run and nothing else: in the middle of the screen (where a carve
// would go left), let go within the frame or held a moment, it does not steer, and with no more
// input the skier runs on straight down the course. The next touch carves.
TEST(PlayFlow, TheTapThatStartsTheRunDoesNotSteer) {
    // With 0 no frame runs between Began and Ended, so the game gets both at once; 20 frames hold
    // the finger down for a third of a second at 60 frames a second.
    for (int heldFrames : {0, 20}) {
        SCOPED_TRACE(heldFrames);
        Flow f;
        ASSERT_TRUE(f.Until([&] { return f.Shown("StartStartArea"); }, 3));
        glm::vec2 at;
        ASSERT_TRUE(f.e().ui().CenterOf("StartStartArea", at));
        ASSERT_EQ(int(at.x), f.e().screenWidth / 2) << "the tap lands in the middle";
        f.e().input().TouchEvent(1, TouchPhase::Began, at);
        if (heldFrames > 0) f.Frames(heldFrames);
        f.e().input().TouchEvent(1, TouchPhase::Ended, at);
        f.Frames(2);
        ASSERT_TRUE(InState(f, GameState::levelPlay));
        // Waits for either outcome: a run that ends early stops the wait at once and is reported
        // by the state check below, not as a 20 s timeout.
        ASSERT_TRUE(
            f.Until([&] { return f.player().getDistance() >= 25 || !InState(f, GameState::levelPlay); }, 20));
        EXPECT_TRUE(InState(f, GameState::levelPlay)) << "no game over in the first 25 m";
        // The comparison allows only rounding error, so even a slight turn left over from the
        // starting tap would show.
        EXPECT_FLOAT_EQ(f.player().heading(), 0) << "straight down the course";
        CarveRight(f);
        f.Seconds(0.3);
        EXPECT_GT(f.player().heading(), 0.02f) << "the next touch carves (right of the middle: right)";
    }
}

TEST(PlayFlow, AShortRunEndsOnTheEndOfRunPanelWithTheScoreSound) {
    Flow f;
    ShortRun(f);
    // Taken as soon as ShortRun has seen the game over, so this frame is the zero point for the
    // sound's timing below.
    const int64_t crash = f.e().time.frameCount;
    const int meters = int(f.player().getDistance());
    // The checks below expect the statistics panel without the continue offer, which runs of 60 m
    // do get. This bound makes sure the single carve ended the run well short of that.
    ASSERT_LT(meters, 45);
    EXPECT_TRUE(f.Shown("levelPlayUI")) << "the in-run display stays while the scene blurs";
    // 1.35 s is 81 frames, just past the 78 at which the panel is due.
    f.Seconds(1.35);
    EXPECT_TRUE(f.Shown("GameOver"));
    EXPECT_TRUE(f.Shown("StatsReplay"));
    EXPECT_FALSE(f.Shown("RewardedOption"));
    EXPECT_FALSE(f.Shown("levelPlayUI"));
    EXPECT_EQ(TextOf(f, "meterTextObj"), std::to_string(meters) + "m");
    // Brings the time since the crash to 1.85 s, past the sound's moment at 1.45 s, or frame 87,
    // so the trace already holds it.
    f.Seconds(0.5);
    auto trace = f.Trace();
    auto score = Plays(trace, "score");
    ASSERT_EQ(score.size(), 1u);
    // The panel shows 1.3 s after the crash, the sound 0.15 s after it.
    EXPECT_NEAR(double(score[0]["f"].get<int64_t>() - crash), (1.3 + 0.15) * 60, 2);
}

// Only "complete" earns the continue. The other two results must leave the player at the offer,
// able to ask for a second advert or to decline, so that branch finishes the case by itself and
// skips the respawn checks.
TEST(PlayFlow, AContinueAfterSixtyMetersGoesThroughTheAdvert) {
    struct Case {
        const char* result; // how the advert ends
        bool continues;
    } cases[] = {{"complete", true}, {"skip", false}, {"unknown", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        FlowSetup s;
        s.autopilot = true;
        s.seed = 7;
        Flow f(s);
        f.CrashAt(60);
        // Read before the advert starts, to be compared with the distance after the respawn.
        const float distance = f.player().getDistance();
        ASSERT_TRUE(f.Until([&] { return f.Shown("RewardedOption"); }, 1.5));
        EXPECT_FALSE(f.Shown("StatsReplay"));
        ASSERT_TRUE(f.Until([&] { return Interactable(f, "ContinueAdButton"); }, 1.0)) << "the advert loads";
        ASSERT_TRUE(f.Tap("ContinueAdButton"));
        ASSERT_TRUE(f.Until([&] { return f.Shown("AdCloseButton"); }, 1.0)) << "the advert is on screen";
        if (!c.continues) {
            // Ends the advert on screen with the case's result instead of waiting for it to run
            // out; the two frames let the game take the answer in.
            HouseAdService::EndFromScriptLine("Rewarded_Android", c.result);
            f.Frames(2);
            EXPECT_FALSE(f.Shown("AdCloseButton"));
            EXPECT_TRUE(f.Shown("RewardedOption")) << "the offer stays; declining is the player's";
            // The advert was used up: the button waits, dimmed, while its unit loads again.
            EXPECT_FALSE(Interactable(f, "ContinueAdButton"));
            EXPECT_LT(Opacity(f, "ContinueAdButton"), 0.5f) << "drawn as waiting";
            EXPECT_LT(Opacity(f, "ContinueAdButtonLabel"), 0.5f);
            ASSERT_TRUE(f.Until([&] { return Interactable(f, "ContinueAdButton"); }, 2)) << "loads again";
            EXPECT_FLOAT_EQ(Opacity(f, "ContinueAdButton"), 1.0f) << "drawn as ready";
            EXPECT_FLOAT_EQ(Opacity(f, "ContinueAdButtonLabel"), 1.0f);
            ASSERT_TRUE(f.Tap("ContinueAdButton"));
            ASSERT_TRUE(f.Until([&] { return f.Shown("AdCloseButton"); }, 1.0)) << "a second press shows one";
            // The second advert is skipped as well, so no reward is earned in this branch and
            // declining has to lead to the statistics.
            HouseAdService::EndFromScriptLine("Rewarded_Android", "skip");
            f.Seconds(0.2);
            ASSERT_TRUE(f.Tap("EndRunButton"));
            EXPECT_TRUE(f.Shown("StatsReplay"));
            f.Seconds(1);
            auto trace = f.Trace();
            EXPECT_TRUE(Events(trace, "state", "state", "levelIdle").size() == 1u)
                << "no continue: the only idle is the scene's start";
            // Counts "start" events only: the loads in between belong to the same unit but are not
            // showings.
            int shows = 0;
            for (const Json& j : Events(trace, "ad", "unit", "Rewarded_Android"))
                if (j["op"] == "start") ++shows;
            EXPECT_EQ(shows, 2);
            continue;
        }
        // Nothing cuts this advert short: it plays to its own end, and the return to idle is the
        // sign that the reward was given.
        ASSERT_TRUE(f.Until([&] { return InState(f, GameState::levelIdle); }, 15)) << "the advert completes";
        EXPECT_FLOAT_EQ(f.player().getDistance(), distance) << "the run's distance is kept";
        f.Seconds(1.1);
        EXPECT_FALSE(f.Shown("GameOver")) << "hidden 1 s after the continue";
        ASSERT_TRUE(f.Until([&] { return f.Shown("RespawnStartArea"); }, 1.5));
        // The same call that starts a first run also sets off from the respawn point; play begins
        // only after the glide, hence the wait.
        f.StartRun();
        ASSERT_TRUE(f.Until([&] { return InState(f, GameState::levelPlay); }, 3)) << "after the glide";
        f.Seconds(2);
        EXPECT_GT(f.player().getDistance(), 0) << "the run goes on from the respawn point";
        // A new game over within these two seconds is accepted; what must not happen is a fall
        // back to idle.
        EXPECT_TRUE(InState(f, GameState::levelPlay) || InState(f, GameState::levelGameOver));
    }
}

// The run's own game over is counted before the replay asks for an advert. A stored 5 becomes 6
// and shows nothing; a stored 6 becomes 7 and shows one, which resets the count to 0. If the
// advert is not loaded or fails to show, the 7 stays, so the next replay is due one again.
TEST(PlayFlow, ReplayShowsTheInterstitialOnlyFromTheSeventhGameOverAndOnlyWhenLoaded) {
    struct Case {
        int before; // game overs counted before this run
        std::vector<std::string> ads;
        bool shown;
        int after; // the counter after the replay
    } cases[] = {
        {5, {}, false, 6},
        {6, {}, true, 0},
        {6, {"Interstitial_Android:load=never"}, false, 7},
        {6, {"Interstitial_Android:show=fail"}, false, 7}, // loaded, but it fails to show
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        FlowSetup s;
        s.storedInts[kSession] = c.before;
        s.ads = c.ads;
        Flow f(s);
        ShortRun(f);
        EXPECT_EQ(f.StoredInt(kSession), c.before + 1);
        ASSERT_TRUE(f.Until([&] { return f.Shown("replay"); }, 2));
        ASSERT_TRUE(f.Tap("replay"));
        // Checked right after the tap and again 2 s later, so an answer that arrives late, such as
        // the failed showing, cannot change the count unnoticed.
        EXPECT_EQ(f.StoredInt(kSession), c.after);
        f.Seconds(2);
        EXPECT_EQ(f.StoredInt(kSession), c.after) << "once the advert's answer has come";
        auto trace = f.Trace();
        int shows = 0;
        for (const Json& j : Events(trace, "ad", "unit", "Interstitial_Android"))
            if (j["op"] == "start") ++shows;
        EXPECT_EQ(shows, c.shown ? 1 : 0);
        // One load for the start and one for the replay: the scene must reload whether the advert
        // showed, failed or was never due.
        EXPECT_EQ(Events(trace, "scene", "name", "PlayScene").size(), 2u) << "the replay reloads the scene";
    }
}

TEST(PlayFlow, TheGemAdvertAddsAHundredToTheStoredTotal) {
    FlowSetup s;
    s.storedInts["inGameCurrency"] = 250;
    Flow f(s);
    f.Seconds(1.5);
    EXPECT_EQ(TextOf(f, "inGameCurrency"), "250");
    ASSERT_TRUE(f.Tap("SkinsButtonStartMenu"));
    EXPECT_TRUE(f.Shown("SkinsSelectPanel"));
    ASSERT_TRUE(f.Until([&] { return Interactable(f, "SkinsGemsAdButton"); }, 2));
    ASSERT_TRUE(f.Tap("SkinsGemsAdButton"));
    // The store is the signal to wait for; the label gets one more frame to catch up with it.
    ASSERT_TRUE(f.Until([&] { return f.StoredInt("inGameCurrency") == 350; }, 15));
    f.Frames(1);
    EXPECT_EQ(TextOf(f, "inGameCurrency"), "350");
    EXPECT_EQ(f.StoredInt(kSession), 0) << "asking for a rewarded advert resets the interstitial count";
}

TEST(PlayFlow, AnAdvertWatchedToTheEndUnlocksItsCharacterForGood) {
    for (int character : {3, 4}) {
        SCOPED_TRACE(character);
        Flow f;
        const std::string watch = "Character" + std::to_string(character) + "WatchAd";
        f.Seconds(1.5);
        ASSERT_TRUE(f.Tap("SkinsButtonStartMenu"));
        ASSERT_TRUE(f.Until([&] { return Interactable(f, watch); }, 2))
            << "its advert loads as the panel opens";
        ASSERT_TRUE(f.Tap(watch));
        ASSERT_TRUE(f.Until([&] { return f.Shown("AdCloseButton"); }, 1));
        // The advert is left to play out, and the stored selection changing to this character
        // shows that the reward arrived.
        ASSERT_TRUE(f.Until([&] { return f.StoredInt("currentPlayerSelected") == character; }, 15));
        EXPECT_TRUE(f.Stored("unlockedplayer_" + std::to_string(character)));
        EXPECT_FALSE(f.Shown("SkinsSelectPanel")) << "the panel closes after the reward";
        // The selection restarts the scene: the new character is on the slope when it comes back.
        const GameManager* before = &f.gm();
        ASSERT_TRUE(f.Until([&] { return GameManager::Instance != before; }, 3)) << "the scene reloads";
        f.Frames(1); // its start-up
        EXPECT_NE(f.e().Find("SkierCharacter" + std::to_string(character)), nullptr);
        EXPECT_EQ(f.e().Find("SkierCharacter0"), nullptr);
        f.Seconds(1.5);
        ASSERT_TRUE(f.Tap("SkinsButtonStartMenu"));
        // The Select button in place of the WatchAd one shows that the unlock outlived the scene
        // reload.
        EXPECT_TRUE(f.Shown("Character" + std::to_string(character) + "Select"))
            << "no advert the second time";
        EXPECT_FALSE(f.Shown(watch));
    }
}

TEST(PlayFlow, PauseHoldsTheRunStillUntilTheCountInAfterResume) {
    FlowSetup s;
    s.autopilot = true;
    s.seed = 7;
    Flow f(s);
    // No StartRun here: the autopilot sets off by itself.
    ASSERT_TRUE(f.Until([&] { return InState(f, GameState::levelPlay); }, 5));
    f.Seconds(3);
    ASSERT_TRUE(InState(f, GameState::levelPlay));
    ASSERT_TRUE(f.Tap("PauseButton"));
    EXPECT_TRUE(f.Shown("PausePanel"));
    // Distance and clock are both read after the pause has taken effect, so any later change is
    // movement during the pause.
    const float held = f.player().getDistance();
    const double clock = f.e().time.time;
    f.Seconds(2);
    EXPECT_FLOAT_EQ(f.player().getDistance(), held);
    EXPECT_DOUBLE_EQ(f.e().time.time, clock) << "the run's clock stops";
    ASSERT_TRUE(f.Tap("ResumeButton"));
    EXPECT_FALSE(f.Shown("PausePanel"));
    // Half a second falls inside the count-in, so the distance must still equal the held one;
    // after that the skier has up to 3 s to move.
    f.Seconds(0.5);
    EXPECT_FLOAT_EQ(f.player().getDistance(), held) << "still counting in";
    ASSERT_TRUE(f.Until([&] { return f.player().getDistance() > held; }, 3));
}

TEST(PlayFlow, EveryAdvertFailureLeavesTheGameGoingAndSaysWhatHappened) {
    // An empty `logged` means the case expects no particular log line, and the search of the log
    // is skipped.
    struct Case {
        const char* ads;
        const char* logged; // part of a log line
    } cases[] = {
        {"fail-load", "Error loading Ad Unit"},
        {"fail-show", "Error showing Ad Unit"},
        {"Rewarded_Android:load=never", ""},
        {"none", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ads);
        FlowSetup s;
        s.autopilot = true;
        s.seed = 7;
        s.ads = {c.ads};
        Flow f(s);
        f.CrashAt(50);
        // The offer gives way to the end-of-run panel or is declined, and the bot replays.
        f.Seconds(10);
        auto trace = f.Trace();
        EXPECT_GE(Events(trace, "scene", "name", "PlayScene").size(), 2u) << "the game went on to a replay";
        if (*c.logged) {
            bool found = false;
            // Looks for the text anywhere in the line, since `logged` holds only a part of it.
            for (const Json& j : Events(trace, "log"))
                if (j["text"].get<std::string>().find(c.logged) != std::string::npos) found = true;
            EXPECT_TRUE(found) << "the log says " << c.logged;
        }
    }
}

TEST(PlayFlow, AStartDuringTheGlideBackWaitsForItAndLaysNoSegmentTwice) {
    // Two moments of the glide, one just after it begins and one further in, because a start must
    // wait at either.
    for (double pressAt : {0.1, 0.6}) {
        SCOPED_TRACE(pressAt);
        FlowSetup s;
        s.autopilot = true;
        s.seed = 7;
        Flow f(s);
        ASSERT_TRUE(f.Until([&] { return f.player().getDistance() >= 60; }, 60));
        // The run ends beside the course's middle, so the continue glides back across to it.
        const glm::vec3 at = f.player().transform().position();
        // Only x changes, so the skier stays at the same height on the course and the glide has 8
        // units to cross.
        f.player().transform().SetPosition({8, at.y, at.z});
        f.Crash();
        ASSERT_TRUE(f.Until([&] { return Interactable(f, "ContinueAdButton"); }, 3));
        ASSERT_TRUE(f.Tap("ContinueAdButton"));
        ASSERT_TRUE(f.Until([&] { return InState(f, GameState::levelIdle); }, 15));
        f.Seconds(pressAt);
        f.e().input().KeyEvent(Key::Space, true);
        f.Frames(1);
        f.e().input().KeyEvent(Key::Space, false);
        f.Frames(1);
        EXPECT_TRUE(InState(f, GameState::levelIdle)) << "the start waits for the glide";
        ASSERT_TRUE(f.Until([&] { return InState(f, GameState::levelPlay); }, 3));
        const glm::vec3 from = f.player().transform().position();
        // Dropping z compares the places on the slope alone, leaving out any difference in height
        // above the snow.
        EXPECT_LT(glm::distance(glm::vec2(from), glm::vec2(f.player().respawnPoint())), 1.0f)
            << "the run starts from the respawn point";
        EXPECT_FALSE(f.Shown("RespawnStartArea")) << "no tap area over a running run";

        // Ride straight down through the next six spawn triggers.
        GameManager& gm = f.gm();
        const int wave = gm.getWaveCounter(), inWave = gm.getWaveInternalCounter();
        // Folds both counters into one running number, three segments to a wave: wave 4 with inner
        // count 2 gives (4 - 1) * 3 + 2 = 11. Progress can then be compared across a wave change.
        const int before = (wave - 1) * 3 + inWave;
        // With the Player component off, its own movement does not compete with the positions set
        // in the loop.
        f.player().SetEnabled(false);
        Transform& t = f.player().transform();
        // Stops at six more segments or after 1800 frames. At 0.5 units a frame that is up to 900
        // units, while six steps of 52.1 need about 313, so the limit is reached only if spawning
        // has stalled.
        for (int i = 0;
             i < 60 * 30 && (gm.getWaveCounter() - 1) * 3 + gm.getWaveInternalCounter() < before + 6; ++i) {
            const glm::vec3 p = t.position();
            t.SetPosition({0, p.y - 0.5f, p.z});
            f.Frames(1);
        }
        // Tests for equality, not "at least": triggers that fired twice in one frame would
        // overshoot the target and fail here.
        EXPECT_EQ((gm.getWaveCounter() - 1) * 3 + gm.getWaveInternalCounter(), before + 6);
        auto trace = f.Trace();
        auto spawns = Events(trace, "spawn");
        // The list covers the whole trace, so the comparison below also spans the segments laid
        // before and after the continue. A segment laid twice in one place would differ by 0
        // instead of -52.1.
        ASSERT_GE(spawns.size(), 6u);
        // One segment per place: every segment lies one step below the one laid before it.
        for (size_t i = 1; i < spawns.size(); ++i)
            EXPECT_NEAR(spawns[i]["y"].get<double>(), spawns[i - 1]["y"].get<double>() - 52.1, 0.01) << i;
    }
}

} // namespace
} // namespace sl::test
