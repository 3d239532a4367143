// The pause menu and the settings panel on the real engine, store and sound bank: pausing only during
// a run, the count-in on the unscaled clock, the keyboard's way through both panels, and every setting
// stored and applied the moment it changes (and again at start-up).
#include "app/GameRunner.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Engine.h"
#include "engine/fx/Haptics.h"
#include "engine/input/Input.h"
#include "engine/store/Prefs.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "game/GameManager.h"
#include "game/Settings.h"
#include "scenes/SceneParts.h"
#include "support/TestEngine.h"
#include "support/TraceLog.h"
#include "ui/PauseMenu.h"
#include "ui/SettingsPanel.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Stands for the run: counts the frames its Update runs in.
struct RunProbe : Component {
    // Compared before and after a stretch of frames: an unchanged count means the run stood still.
    int updates = 0;
    void Update() override { ++updates; }
};

struct Menus : ::testing::Test {
    test::TestEngine t{false};
    test::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in order of
    // declaration.
    std::string tracePath = (dir.path / "trace.jsonl").string();
    // These pointers stay null until the scene builder in SetUp runs. The fixture only borrows the
    // objects and never deletes them.
    GameManager* gm = nullptr;
    PauseMenu* pause = nullptr;
    SettingsPanel* settings = nullptr;
    RunProbe* run = nullptr;

    void SetUp() override {
        // The trace opens before the scene loads, so events made during loading can be recorded
        // too.
        ASSERT_TRUE(t->trace.Open(tracePath));
        t->RegisterScene("Menus", 1, [this](Scene& s) {
            BuildSoundBank(s);
            gm = &BuildGameManager(s);
            settings = &BuildSettingsPanel(s);
            pause = &BuildPauseMenu(s);
            run = &s.CreateObject("Run").AddComponent<RunProbe>();
        });
        t->LoadSceneNow("Menus");
        t.Frames(1);
        // Pausing works only in levelPlay, so the tests start there and switch away when they need
        // another state.
        gm->UpdateGameState(GameState::levelPlay);
    }
    std::vector<test::Json> Trace() {
        // The file is closed before it is read, so a test calls this after its last action.
        t->trace.Close();
        return test::ReadTrace(tracePath);
    }
    // One frame with the key pressed, one with it let go.
    void Press(Key k) {
        // The release takes a second frame, so a whole Press costs two frames; tests that count
        // frames exactly send the key events themselves.
        t->input().KeyEvent(k, true);
        t.Frames(1);
        t->input().KeyEvent(k, false);
        t.Frames(1);
    }
    // A quick tap at the centre of the named object, as a scripted click.
    void Tap(const std::string& name) {
        glm::vec2 c;
        // A failed ASSERT here leaves only this helper: the test is marked failed but goes on with
        // its next line.
        ASSERT_TRUE(t->ui().CenterOf(name, c)) << name << " is not on screen";
        t->input().TouchEvent(7, TouchPhase::Began, c);
        // Both touch events are queued before any frame runs, so the press has no length in
        // frames. Two frames then pass before the caller looks at the result.
        t->input().TouchEvent(7, TouchPhase::Ended, c);
        t.Frames(2);
    }
    bool Shown(const char* name) { return t->Find(name) != nullptr; }
    std::string Focus() {
        UIRect* f = t->ui().focused;
        return f ? f->gameObject().name() : "none";
    }
    std::string TextOf(const char* name) {
        GameObject* go = t->Find(name);
        // A missing object and an object without a Text both end as "(none)", so a wrong name
        // shows up as a readable mismatch and not as a null access.
        Text* text = go ? go->GetComponent<Text>() : nullptr;
        return text ? text->text() : "(none)";
    }
    // The cast to a reference throws std::bad_cast if the engine runs with another audio device,
    // so no test reads levels from the wrong type.
    RecordingAudio& Audio() { return dynamic_cast<RecordingAudio&>(t->audio()); }
};

TEST_F(Menus, EscapeOnlyPausesARun) {
    const GameState others[] = {GameState::Intro, GameState::levelIdle, GameState::levelGameOver,
                                GameState::levelFinished};
    for (GameState s : others) {
        gm->UpdateGameState(s);
        Press(Key::Escape);
        // Called directly as well as through the key, so the refusal has to hold in Pause itself
        // and not just in the key handling.
        pause->Pause();
        EXPECT_FALSE(t->paused()) << GameStateName(s);
        EXPECT_FALSE(Shown("PausePanel")) << GameStateName(s);
    }
    gm->UpdateGameState(GameState::levelPlay);
    Press(Key::Escape);
    EXPECT_TRUE(t->paused());
    EXPECT_TRUE(Shown("PausePanel"));
    EXPECT_EQ(pause->phase(), PauseMenu::Phase::Paused);
    const int updates = run->updates;
    const double time = t->time.time;
    t.Frames(120);
    EXPECT_EQ(run->updates, updates) << "the run stands still behind the card";
    // Exact equality is right here: while paused nothing is added to the game time, so there is no
    // rounding to allow for.
    EXPECT_EQ(t->time.time, time);
}

TEST_F(Menus, ResumingCountsInThreeTwoOneHalfASecondEachThenTheRunGoesOn) {
    Press(Key::Escape);
    t.Frames(200); // a long pause puts game time well behind the unscaled clock
    const int updates = run->updates;
    // Escape again presses Resume, the card's back button.
    t->input().KeyEvent(Key::Escape, true);
    // Press would run a second frame and use up one of the 30 frames of the "3", so the key is
    // sent by hand. This single frame both closes the card and shows the first number.
    t.Frames(1);
    t->input().KeyEvent(Key::Escape, false);
    EXPECT_FALSE(Shown("PausePanel"));
    EXPECT_EQ(pause->phase(), PauseMenu::Phase::CountingIn) << "the same Escape must not pause again";
    EXPECT_EQ(TextOf("PauseCountIn"), "3");
    const char* expected[] = {"3", "2", "1"};
    for (int step = 0; step < 3; ++step) {
        // Half a second is 30 frames at 60 a second. The number must hold for 29 of them; the 30th
        // brings the next number, or ends the count after the "1".
        for (int f = 0; f < 29; ++f) {
            t.Frames(1);
            ASSERT_EQ(TextOf("PauseCountIn"), expected[step]) << "step " << step << " frame " << f;
        }
        t.Frames(1);
        // Steps 0 and 1 end on "2" and "1" with the game still paused; step 2 ends the pause.
        EXPECT_TRUE(t->paused() == (step < 2));
    }
    EXPECT_FALSE(Shown("PauseCountIn"));
    EXPECT_EQ(pause->phase(), PauseMenu::Phase::Running);
    EXPECT_EQ(run->updates, updates) << "the frame the count ends in is still a paused one";
    t.Frames(1);
    EXPECT_EQ(run->updates, updates + 1);

    auto trace = Trace();
    auto counts = test::Events(trace, "text", "object", "PauseCountIn");
    // One text event for each of "3", "2" and "1". The gaps are checked in frame numbers, so a
    // number that came a frame early or late is caught.
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[1]["f"].get<int>() - counts[0]["f"].get<int>(), 30);
    EXPECT_EQ(counts[2]["f"].get<int>() - counts[1]["f"].get<int>(), 30);
    auto pauses = test::Events(trace, "pause");
    // The first event is the pause and the second the resume, which must come 30 frames after the
    // "1" appeared.
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[1]["f"].get<int>() - counts[2]["f"].get<int>(), 30);
}

TEST_F(Menus, EscapeDuringTheCountInPausesAgain) {
    Press(Key::Escape);
    Tap("ResumeButton");
    ASSERT_EQ(pause->phase(), PauseMenu::Phase::CountingIn);
    // With the two frames of Tap this is at most 22 frames into the count, so Escape arrives while
    // the "3" still stands.
    t.Frames(20);
    Press(Key::Escape);
    EXPECT_EQ(pause->phase(), PauseMenu::Phase::Paused);
    EXPECT_TRUE(Shown("PausePanel"));
    EXPECT_FALSE(Shown("PauseCountIn"));
    // The whole count takes 90 frames, so 120 are enough for a count still running to have ended
    // the pause.
    t.Frames(120);
    EXPECT_TRUE(t->paused()) << "the stopped count-in must not unpause later";
}

TEST_F(Menus, TheKeyboardGoesThroughThePauseCardAndSettingsAndBack) {
    Press(Key::Escape);
    EXPECT_EQ(Focus(), "none") << "the focus shows at the first arrow";
    Press(Key::Down);
    EXPECT_EQ(Focus(), "ResumeButton") << "the default focus";
    // The first arrow only made the focus visible on its default; this second one is the first to
    // move it.
    Press(Key::Down);
    EXPECT_EQ(Focus(), "PauseSettingsButton");
    Press(Key::Enter);
    EXPECT_TRUE(Shown("SettingsPanel"));
    EXPECT_NE(Focus(), "PauseSettingsButton") << "covered by the settings: the focus moved onto them";
    // Moves the focus inside the settings first, so the return to the opening button below can't
    // come from a focus that never changed.
    Press(Key::Down);
    Press(Key::Escape);
    EXPECT_FALSE(Shown("SettingsPanel"));
    EXPECT_TRUE(Shown("PausePanel")) << "Escape closed the settings only";
    EXPECT_EQ(Focus(), "PauseSettingsButton") << "back on the button that opened them";
    // Up goes back to Resume, and Enter presses it, which starts the count-in.
    Press(Key::Up);
    Press(Key::Enter);
    EXPECT_EQ(pause->phase(), PauseMenu::Phase::CountingIn);
}

TEST_F(Menus, EverySettingIsStoredAndAppliedAtOnce) {
    std::vector<bool> fullscreenCalls;
    // The callback holds a reference to a local vector, so it may be called only while this test
    // body runs.
    t->setFullscreen = [&](bool on) { fullscreenCalls.push_back(on); };
    gm->UpdateGameState(GameState::levelIdle);
    settings->Open(); // as the start screen's button does
    ASSERT_TRUE(Shown("SettingsPanel"));
    EXPECT_EQ(TextOf("MusicValueText"), "Music 100%");
    EXPECT_EQ(TextOf("HapticsButton"), "Vibration: On");
    EXPECT_EQ(TextOf("FullscreenButton"), "Fullscreen: Off");

    Tap("MusicDownButton");
    // Each press takes off 10 points: 100, 90, 80. The bus gets the percentage as a fraction, 0.8.
    Tap("MusicDownButton");
    EXPECT_EQ(t->prefs().GetInt(settings::kMusicVolumeKey), 80);
    EXPECT_FLOAT_EQ(Audio().busVolume(AudioDevice::Bus::Music), 0.8f);
    EXPECT_EQ(TextOf("MusicValueText"), "Music 80%");
    Tap("EffectsUpButton");
    EXPECT_EQ(t->prefs().GetInt(settings::kEffectsVolumeKey), 100) << "already full";
    // Ten presses reach 0 from 100; the last two check that the value stops there and doesn't go
    // negative.
    for (int i = 0; i < 12; ++i)
        Tap("EffectsDownButton");
    EXPECT_EQ(t->prefs().GetInt(settings::kEffectsVolumeKey), 0);
    EXPECT_FLOAT_EQ(Audio().busVolume(AudioDevice::Bus::Effects), 0.0f);
    EXPECT_EQ(TextOf("EffectsValueText"), "Effects 0%");
    EXPECT_FLOAT_EQ(Audio().busVolume(AudioDevice::Bus::Music), 0.8f) << "the other bus keeps its level";

    t->haptics().Vibrate(40);
    // The count after one allowed request is the baseline: the request made with vibration off
    // must leave it unchanged.
    const int vibrations = t->haptics().count();
    Tap("HapticsButton");
    // The default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(t->prefs().GetInt(settings::kHapticsKey, -1), 0);
    EXPECT_EQ(TextOf("HapticsButton"), "Vibration: Off");
    int rumbles = 0;
    // Set only now, so the counter starts after the first vibration and sees just the two requests
    // that follow.
    t->haptics().device = [&](int) { ++rumbles; };
    t->haptics().Vibrate(40);
    EXPECT_EQ(t->haptics().count(), vibrations) << "vibration off: the request does nothing";
    EXPECT_EQ(rumbles, 0);
    Tap("HapticsButton");
    EXPECT_EQ(t->prefs().GetInt(settings::kHapticsKey, -1), 1);
    t->haptics().Vibrate(40);
    EXPECT_EQ(rumbles, 1);

    Tap("FullscreenButton");
    EXPECT_EQ(t->prefs().GetInt(settings::kFullscreenKey, -1), 1);
    // Comparing the whole vector checks both that the callback ran exactly once and that it was
    // passed true.
    EXPECT_EQ(fullscreenCalls, std::vector<bool>({true}));
    EXPECT_EQ(TextOf("FullscreenButton"), "Fullscreen: On");

    Tap("SettingsBackButton");
    EXPECT_FALSE(Shown("SettingsPanel"));

    auto trace = Trace();
    // The two are the request before vibration was turned off and the one after it was turned on
    // again.
    EXPECT_EQ(test::Events(trace, "vibrate").size(), 2u) << "the one made with vibration off is not traced";
    EXPECT_EQ(test::Events(trace, "pref", "key", settings::kMusicVolumeKey).size(), 2u)
        << "stored at each press";
    // Open, 2 music, 13 effects, 2 vibration, 1 full screen, back.
    size_t clicks = 0;
    for (const test::Json& j : test::Events(trace, "sound", "name", "uiClick"))
        clicks += j["op"] == "play";
    EXPECT_EQ(clicks, 20u);
}

TEST(SettingsAtStartUp, StoredSettingsAreAppliedBeforeTheFirstFrame) {
    test::TempDir dir;
    {
        // The inner scope ends this handle before the runner opens the same directory, so the
        // runner has to read the values from the store.
        auto prefs = Prefs::Open(dir.str());
        // All three values differ from the defaults of 100, 100 and on, so a start-up that skipped
        // the store would fail each check.
        prefs->SetInt(settings::kMusicVolumeKey, 30);
        prefs->SetInt(settings::kEffectsVolumeKey, 70);
        prefs->SetInt(settings::kHapticsKey, 0);
        prefs->Save();
    }
    Options o;
    o.headless = true;
    o.dataDir = dir.str();
    GameRunner runner(o);
    std::string error;
    // Only Init runs and no frame follows, so the levels read below were set during start-up.
    ASSERT_TRUE(runner.Init(error)) << error;
    auto& audio = dynamic_cast<RecordingAudio&>(runner.engine().audio());
    EXPECT_FLOAT_EQ(audio.busVolume(AudioDevice::Bus::Music), 0.3f);
    EXPECT_FLOAT_EQ(audio.busVolume(AudioDevice::Bus::Effects), 0.7f);
    EXPECT_FALSE(runner.engine().haptics().enabled());
}

} // namespace
} // namespace sl
