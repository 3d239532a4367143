// The sound bank: every name exists, lookups are exact, one source per entry, and the first bank
// survives scene loads.
#include "audio/AudioManager.h"
#include "engine/audio/AudioSource.h"
#include "scenes/GameScenes.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Checks the sound bank against a recording audio backend, so plays and volumes are read as
// numbers instead of heard. Each test starts from a freshly loaded intro scene after one frame,
// looks sounds up by name in the bank, and follows a sound's source id to the matching record in
// the backend.
struct BankFixture : ::testing::Test {
    test::TestEngine t{false};
    RecordingAudio* audio = nullptr;
    void SetUp() override {
        auto rec = std::make_unique<RecordingAudio>();
        // The raw pointer is taken before the move hands ownership to the engine; the tests read
        // the recorder through it afterwards.
        audio = rec.get();
        t->SetAudio(std::move(rec));
        RegisterGameScenes(*t);
        t->LoadSceneNow("IntroScene");
        t.Frames(1);
    }
    // Searched anew on each call, so after a scene change it gives the bank found then, not a
    // remembered one.
    AudioManager* bank() { return t->FindObjectOfType<AudioManager>(); }
};

TEST_F(BankFixture, EveryNameTheGamePlaysIsInTheBank) {
    const char* names[] = {
        "theme",         "uiClick",  "turning",      "start_landing", "alert_positive", "swish",
        "help_voice",    "gameOver", "respawn",      "start_voice_2", "start_voice_3",  "start_voice_4",
        "crash_voice_1", "pickup",   "alert_danger", "cracks",        "avalache",       "grunt",
        "childHappy",    "score",    "childTalk",    "adultTalk"};
    for (const char* n : names) {
        Sound* s = bank()->getSound(n);
        ASSERT_NE(s, nullptr) << n;
        ASSERT_NE(s->source, nullptr) << n;
    }
}

TEST_F(BankFixture, NamesAreCaseSensitiveAndUnknownNamesDoNothing) {
    EXPECT_EQ(bank()->getSound("Score"), nullptr);
    bank()->Play("Score");
    bank()->Stop("nope");
    // Zero plays on the lower-case entry shows that "Score" did not fall through to "score".
    EXPECT_EQ(audio->source(bank()->getSound("score")->source->id())->plays, 0);
}

TEST_F(BankFixture, PlayingAPlayingSoundRestartsItsOneSource) {
    Sound* turning = bank()->getSound("turning");
    bank()->Play("turning");
    bank()->Play("turning");
    const auto* src = audio->source(turning->source->id());
    EXPECT_EQ(src->plays, 2);
    EXPECT_TRUE(src->playing);
    bank()->test();
    // `src` still points at the same record, so it shows the volume each call sets: 0.32, then
    // 0.06.
    EXPECT_FLOAT_EQ(src->volume, 0.32f);
    bank()->test2();
    EXPECT_FLOAT_EQ(src->volume, 0.06f);
}

TEST_F(BankFixture, TheFirstBankSurvivesTheSceneChangeAndTheThemeIsNotRestarted) {
    AudioManager* first = bank();
    const auto* theme = audio->source(first->getSound("theme")->source->id());
    EXPECT_EQ(theme->plays, 1);
    t->LoadScene("PlayScene");
    t.Frames(3);
    EXPECT_EQ(bank(), first);
    EXPECT_EQ(AudioManager::instance, first);
    EXPECT_EQ(theme->plays, 1);
    int banks = 0;
    // `FindObjectOfType` yields a single bank, so a duplicate shows only by walking both scenes;
    // objects already marked destroyed are not counted.
    for (Scene* s : {&t->activeScene(), &t->persistentScene()})
        for (auto& o : s->objects())
            if (!o->destroyed() && o->GetComponent<AudioManager>()) ++banks;
    EXPECT_EQ(banks, 1);
}

} // namespace
} // namespace sl
