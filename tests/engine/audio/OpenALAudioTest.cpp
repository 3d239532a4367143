// The device backend on OpenAL Soft's null output (no sound card needed): sources follow the same
// rules as the mixer, and a missing clip only silences its source.
#if SNOWLINE_HAS_WINDOW
#include "engine/audio/openal/OpenALAudio.h"

#include "AudioTestClips.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sl::test {
namespace {

class OpenALAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetQuiet(true);
        setenv("ALSOFT_DRIVERS", "null", 1); // render to nowhere, never to a real device
        clips.Tone("hiss", 2.0, 441, 0.4f);
        clips.Tone("blip", 1.0, 1000, 0.4f);
    }
    ClipFolder clips;
};

TEST_F(OpenALAudioTest, SourcesPlayRestartStopAndOneShotsOverlap) {
    std::unique_ptr<OpenALAudio> al = OpenALAudio::Open(clips.dataDir());
    if (!al) GTEST_SKIP() << "OpenAL's null output is not available here";
    auto s = al->CreateSource();
    al->SetClip(s, "hiss");
    al->SetVolume(s, 0.5f);
    al->SetPitch(s, 1.5f);
    al->SetLoop(s, true);
    al->Play(s);
    EXPECT_TRUE(al->IsPlaying(s));
    al->Play(s);
    EXPECT_TRUE(al->IsPlaying(s)) << "a restart keeps it playing";
    for (int i = 0; i < 20; ++i)
        al->PlayOneShot(s, "blip", 1.0f); // more than the voices: the oldest give way
    al->SetBusVolume(AudioDevice::Bus::Effects, 0.3f);
    al->Update(1.0 / 60);
    al->Stop(s);
    EXPECT_FALSE(al->IsPlaying(s));
    al->DestroySource(s);
    EXPECT_FALSE(al->IsPlaying(s));
}

TEST_F(OpenALAudioTest, MissingClipIsSilentAndLoggedOnce) {
    LogLines log;
    std::unique_ptr<OpenALAudio> al = OpenALAudio::Open(clips.dataDir());
    if (!al) GTEST_SKIP() << "OpenAL's null output is not available here";
    auto a = al->CreateSource();
    auto b = al->CreateSource();
    al->SetClip(a, "no_such_clip");
    al->SetClip(b, "no_such_clip");
    al->Play(a);
    al->Play(b);
    al->PlayOneShot(a, "no_such_clip", 1.0f);
    EXPECT_FALSE(al->IsPlaying(a));
    EXPECT_FALSE(al->IsPlaying(b));
    al.reset();
    EXPECT_EQ(CountContaining(log.Lines(), "no_such_clip"), 1u);
}

} // namespace
} // namespace sl::test
#endif
