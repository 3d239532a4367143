// What a player hears: the intro rendered through the engine's mixer to a WAV file and measured.
#include "audio/AudioManager.h"
#include "engine/audio/WavFile.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

TEST(GameSound, TheIntroHasTheThemeThroughoutAndBothVoiceLinesOnTime) {
    test::GameRun run;
    run.options.audioOut = (run.dir.path / "intro.wav").string();
    run.Run(10);
    auto wav = WavFile::Read(run.options.audioOut);
    ASSERT_TRUE(wav.has_value());
    EXPECT_NEAR(wav->seconds(), 10.0, 0.05);
    // The theme plays from the first frame to the last, across the scene change at 9.5 s.
    auto windows = wav->RmsPerWindow(0.5);
    for (size_t i = 0; i + 1 < windows.size(); ++i) EXPECT_GT(windows[i], 0.01f) << "silent around " << i * 0.5 << " s";
    // Each voice line lifts the level well above the music alone just before it.
    float musicOnly = wav->Rms(4.4, 5.1);
    float child = wav->Rms(5.25, 5.9);
    float adult = wav->Rms(6.65, 7.5);
    EXPECT_GT(child, musicOnly * 1.4f);
    EXPECT_GT(adult, musicOnly * 1.4f);
}

TEST(GameSound, RestartingTheCarvingSoundDoesNotLayerTwoCopies) {
    test::TempDir dir;
    Options o;
    o.headless = true;
    o.scene = "IntroScene"; // the bank with nothing else that touches the carving sound
    o.dataDir = (dir.path / "data").string();
    o.audioOut = (dir.path / "turning.wav").string();
    o.mute = false;
    {
        GameRunner runner(o);
        std::string err;
        ASSERT_TRUE(runner.Init(err)) << err;
        runner.StepFrames(1);
        AudioManager* bank = AudioManager::instance;
        ASSERT_NE(bank, nullptr);
        bank->Stop("theme");
        bank->test();
        bank->Play("turning"); // at 1/60 s
        runner.StepSeconds(1.0);
        bank->Play("turning"); // restarted while playing
        runner.StepSeconds(1.0);
    }
    auto wav = WavFile::Read(o.audioOut);
    ASSERT_TRUE(wav.has_value());
    float once = wav->Rms(0.2, 0.9);
    float restarted = wav->Rms(1.2, 1.9);
    ASSERT_GT(once, 0.005f);
    EXPECT_NEAR(restarted / once, 1.0f, 0.2f);
}

} // namespace
} // namespace sl
