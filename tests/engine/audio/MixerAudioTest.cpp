// The software mixer renders what the game plays into a WAV file: tests read the file back and look
// for each sound's energy where it should be.
#include "engine/audio/MixerAudio.h"

#include "AudioTestClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace sl::test {
namespace {

// Plays generated tones through MixerAudio, then measures the WAV file it wrote. Each test makes
// its clips in a temporary folder, drives the mixer through stretches of game time with RunFor,
// and calls Render last, because that finishes the file. Loudness over a time span then tells
// which sounds were heard, when, and in how many copies. Expected levels are a tone's amplitude
// times kToneRms, so 0.2 should measure about 0.141.
constexpr float kToneRms = 0.70710678f; // RMS of a sine of amplitude 1

class MixerAudioTest : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetQuiet(true); }
    // Renders, closes and reads back the mixer's file.
    AudioData Render(MixerAudio& mixer) {
        // The file has to be finished before it is read, so a test calls this once, after its last
        // RunFor.
        EXPECT_TRUE(mixer.Finish());
        std::optional<AudioData> d = WavFile::Read(out);
        EXPECT_TRUE(d.has_value());
        // ASSERT macros need a void function, so a failed read is only recorded here and the test
        // goes on with empty data.
        return d ? *d : AudioData{};
    }
    ClipFolder clips;
    // Must stay declared after clips: members are built in declaration order and this initializer
    // calls into clips.
    std::string out = clips.Out("mix.wav");
};

// First window whose RMS reaches `level`, or -1.
int FirstWindowAbove(const std::vector<float>& rms, float level) {
    for (size_t i = 0; i < rms.size(); ++i)
        if (rms[i] >= level) return int(i);
    return -1;
}

int LastWindowAbove(const std::vector<float>& rms, float level) {
    // The index is tested before it is lowered, so three windows are visited as 2, 1, 0. An empty
    // vector skips the loop, and the unsigned index is never used after it wraps.
    for (size_t i = rms.size(); i-- > 0;)
        if (rms[i] >= level) return int(i);
    return -1;
}

// The 0.5 s bed has to repeat five times to fill the 2.5 s run, so a loop that ended or left a gap
// shows up as a quiet window.
TEST_F(MixerAudioTest, ScriptedLoopAndOneShotLandWhereTheyWerePlayed) {
    clips.Tone("bed", 0.5, 441, 0.2f);   // loops under everything
    clips.Tone("blip", 0.2, 1000, 0.6f); // played once at 1.0 s
    MixerAudio mixer(clips.dataDir(), out, 2);
    auto bed = mixer.CreateSource();
    mixer.SetClip(bed, "bed");
    mixer.SetLoop(bed, true);
    mixer.Play(bed);
    auto fx = mixer.CreateSource();
    RunFor(mixer, 1.0);
    mixer.PlayOneShot(fx, "blip", 1.0f);
    RunFor(mixer, 1.5);
    EXPECT_TRUE(mixer.IsPlaying(bed)) << "a looping source plays on past its clip's end";
    AudioData d = Render(mixer);

    ASSERT_EQ(d.rate, MixerAudio::kRate);
    ASSERT_EQ(d.channels, 2);
    EXPECT_NEAR(d.seconds(), 2.5, 1e-3);
    constexpr double kWindow = 0.01;
    std::vector<float> rms = d.RmsPerWindow(kWindow);
    const float bedRms = 0.2f * kToneRms;
    // Tones of different frequency add by power, not by amplitude: 0.02 for the bed plus 0.18 for
    // the blip gives 0.2, whose root is about 0.447. The 0.4 threshold below lies between that and
    // the bed's own 0.141.
    const float bothRms = std::sqrt(bedRms * bedRms + 0.6f * kToneRms * 0.6f * kToneRms);
    // The one-shot's energy is in [1.0, 1.2) s and nowhere else.
    EXPECT_EQ(FirstWindowAbove(rms, 0.4f), 100);
    // Windows are 10 ms long, so a 0.2 s sound starting at 1.0 s fills windows 100 to 119.
    EXPECT_EQ(LastWindowAbove(rms, 0.4f), 119);
    EXPECT_NEAR(d.Rms(1.02, 1.18), bothRms, 0.02f);
    // The loop never stops or clicks out: every window away from the one-shot holds the bed's level.
    for (size_t i = 0; i < rms.size(); ++i) {
        // One window on either side of the blip is left out too, so a slight spill over its edges
        // does not count against the bed.
        if (i >= 99 && i <= 120) continue;
        ASSERT_NEAR(rms[i], bedRms, 0.01f) << "window at " << i * kWindow << " s";
    }
}

// The clip is 2 s long and loud only in its first 0.1 s. Without a restart, the file at 0.5 s
// would hold the quiet part, so a second loud stretch there proves that playback went back to the
// start.
TEST_F(MixerAudioTest, RestartingAPlayingSourceStartsOverAtTheSameLevel) {
    // A loud first 0.1 s shows where the clip starts.
    clips.Tone("carve", 2.0, 441, 0.25f, 22050, 0.1, 0.75f);
    MixerAudio mixer(clips.dataDir(), out, 1);
    auto s = mixer.CreateSource();
    mixer.SetClip(s, "carve");
    mixer.Play(s);
    RunFor(mixer, 0.5);
    mixer.Play(s);
    mixer.Play(s); // twice in one frame: still one copy
    RunFor(mixer, 0.5);
    AudioData d = Render(mixer);

    EXPECT_NEAR(d.Rms(0.0, 0.1), 0.75f * kToneRms, 0.01f);
    EXPECT_NEAR(d.Rms(0.5, 0.6), 0.75f * kToneRms, 0.01f) << "the restart begins at the clip's start";
    // Measuring begins at 0.62 s, just past the loud part replayed from 0.5 to 0.6 s. Two copies
    // in phase would read about 0.354 instead of 0.177.
    EXPECT_NEAR(d.Rms(0.62, 1.0), 0.25f * kToneRms, 0.01f) << "one copy, not two layered";
}

TEST_F(MixerAudioTest, OneShotsOnAChannelOverlap) {
    clips.Tone("pickup", 0.5, 441, 0.2f);
    MixerAudio mixer(clips.dataDir(), out, 1);
    auto ch = mixer.CreateSource();
    mixer.PlayOneShot(ch, "pickup", 1.0f);
    mixer.PlayOneShot(ch, "pickup", 1.0f);
    // Both voices are counted as soon as they are requested, before any sound has been rendered.
    EXPECT_EQ(mixer.oneShotsPlaying(), 2u);
    RunFor(mixer, 1.0);
    EXPECT_EQ(mixer.oneShotsPlaying(), 0u) << "finished one-shots free their voice";
    AudioData d = Render(mixer);
    // Identical tones started together add by amplitude, so the level doubles to about 0.283. Had
    // the second call replaced the first, it would stay at 0.141.
    EXPECT_NEAR(d.Rms(0.0, 0.5), 2 * 0.2f * kToneRms, 0.01f) << "two one-shots in phase add up";
    EXPECT_NEAR(d.Rms(0.55, 1.0), 0.0f, 1e-4f);
}

// One row of the pitch test. The clip is always 1 s long, so heardSeconds is 1 divided by pitch:
// 0.5 s at pitch 2 and 2 s at pitch 0.5. The clip's own sample rate must make no difference to it.
struct PitchCase {
    float pitch;
    int clipRate;
    double heardSeconds;
};

// MixerAudioTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class MixerPitchTest : public MixerAudioTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(MixerPitchTest, PitchScalesHowLongAClipIsHeard) {
    const PitchCase& c = GetParam();
    clips.Tone("whoosh", 1.0, 441, 0.5f, c.clipRate);
    MixerAudio mixer(clips.dataDir(), out, 1);
    auto s = mixer.CreateSource();
    mixer.SetClip(s, "whoosh");
    mixer.SetPitch(s, c.pitch);
    mixer.Play(s);
    // The two IsPlaying checks close in on the clip's end from both sides. At pitch 2 they fall at
    // 0.45 s and 0.55 s, around an end at 0.5 s.
    RunFor(mixer, c.heardSeconds - 0.05);
    EXPECT_TRUE(mixer.IsPlaying(s));
    RunFor(mixer, 0.1);
    EXPECT_FALSE(mixer.IsPlaying(s)) << "a clip that does not loop ends by itself";
    // Leaves a silent tail in the file, so that a sound running on too long is found by
    // LastWindowAbove instead of being cut off by the file's end.
    RunFor(mixer, 0.5);
    AudioData d = Render(mixer);

    std::vector<float> rms = d.RmsPerWindow(0.01);
    EXPECT_EQ(FirstWindowAbove(rms, 0.1f), 0);
    // Adding one turns the last loud window's index into its end time: index 49 ends at 0.50 s.
    // The tolerance lets the end miss by one window.
    EXPECT_NEAR((LastWindowAbove(rms, 0.1f) + 1) * 0.01, c.heardSeconds, 0.011);
    EXPECT_NEAR(d.Rms(0.05, c.heardSeconds - 0.05), 0.5f * kToneRms, 0.01f) << "resampling keeps the level";
}

INSTANTIATE_TEST_SUITE_P(Pitches, MixerPitchTest,
                         ::testing::Values(PitchCase{1.0f, 22050, 1.0}, PitchCase{2.0f, 22050, 0.5},
                                           PitchCase{0.5f, 22050, 2.0}, PitchCase{1.0f, 44100, 1.0},
                                           PitchCase{2.0f, 44100, 0.5}));

TEST_F(MixerAudioTest, SoundsThatPileUpAreLimitedNotClipped) {
    clips.Tone("crash", 1.0, 441, 0.8f);
    MixerAudio mixer(clips.dataDir(), out, 2);
    auto ch = mixer.CreateSource();
    for (int i = 0; i < 3; ++i)
        mixer.PlayOneShot(ch, "crash", 1.0f); // 2.4 at full sum
    RunFor(mixer, 1.5);
    AudioData d = Render(mixer);
    float peak = 0;
    for (float v : d.samples)
        peak = std::max(peak, std::fabs(v));
    // -1 dBFS is 10 to the power of -1/20, about 0.891. The plain sum of three 0.8 tones would
    // peak at 2.4.
    EXPECT_LE(peak, 0.891f) << "never above -1 dBFS";
    // A clean sine peaking at 0.891 has an RMS of about 0.63, so 0.5 leaves room for the limiter
    // while still failing if the sound is dropped.
    EXPECT_GT(d.Rms(0.1, 0.9), 0.5f) << "still loud: turned down, not cut off";
    EXPECT_LT(d.Rms(1.1, 1.5), 1e-4f);
}

TEST_F(MixerAudioTest, MissingClipIsSilentAndLoggedOnce) {
    LogLines log;
    clips.Tone("theme", 0.5, 441, 0.3f);
    MixerAudio mixer(clips.dataDir(), out, 2);
    auto a = mixer.CreateSource();
    auto b = mixer.CreateSource();
    mixer.SetClip(a, "no_such_clip");
    mixer.SetClip(b, "no_such_clip");
    mixer.Play(a);
    mixer.Play(b);
    mixer.PlayOneShot(a, "no_such_clip", 1.0f);
    EXPECT_FALSE(mixer.IsPlaying(a));
    RunFor(mixer, 0.5);
    AudioData d = Render(mixer);
    EXPECT_NEAR(d.seconds(), 0.5, 1e-3) << "the run's sound goes on being written";
    // Compared exactly, not within a tolerance: silence here has to be written as samples of zero.
    EXPECT_EQ(d.Rms(0, 0.5), 0.0f);
    // Two sources and a one-shot ask for the same clip, yet the log may name it only once.
    EXPECT_EQ(CountContaining(log.Lines(), "no_such_clip"), 1u);
}

TEST_F(MixerAudioTest, ClipNamesCannotReachOutsideTheSoundsFolder) {
    LogLines log;
    // A real WAV one folder up from sounds/: a name with a path in it must not find it.
    ClipFolder other;
    other.Tone("secret", 0.5, 441, 0.5f);
    std::filesystem::copy_file(other.dir.path / "sounds" / "secret.wav", clips.dir.path / "secret.wav");
    MixerAudio mixer(clips.dataDir(), out, 1);
    auto s = mixer.CreateSource();
    // The names cover a climb out of the folder, an absolute path, a climb through a subfolder, a
    // space with no path at all, and a bare parent folder.
    for (const char* name : {"../secret", "/abs/secret", "sounds/../../secret", "sec ret", ".."}) {
        mixer.SetClip(s, name);
        mixer.Play(s);
        EXPECT_FALSE(mixer.IsPlaying(s)) << name;
    }
    RunFor(mixer, 0.2);
    EXPECT_EQ(Render(mixer).Rms(0, 0.2), 0.0f);
    // One line for each of the five names, so every refusal is reported, not just the first.
    EXPECT_EQ(CountContaining(log.Lines(), "not a plain file name"), 5u);
}

TEST_F(MixerAudioTest, BusVolumesScaleTheirSourcesOnly) {
    clips.Tone("music", 1.0, 441, 0.4f);
    clips.Tone("voice", 1.0, 441, 0.4f);
    MixerAudio mixer(clips.dataDir(), out, 1);
    auto m = mixer.CreateSource();
    mixer.SetClip(m, "music");
    mixer.SetSourceBus(m, AudioDevice::Bus::Music);
    mixer.SetVolume(m, 0.5f);
    mixer.SetBusVolume(AudioDevice::Bus::Music, 0.0f);
    mixer.Play(m);
    RunFor(mixer, 0.5);
    mixer.SetBusVolume(AudioDevice::Bus::Music, 1.0f);
    mixer.SetBusVolume(AudioDevice::Bus::Effects, 0.0f);
    // This source is never given a bus. Muting the effects bus must silence it, which also pins
    // down that effects is the default.
    auto v = mixer.CreateSource();
    mixer.SetClip(v, "voice");
    mixer.Play(v);
    RunFor(mixer, 0.5);
    AudioData d = Render(mixer);
    EXPECT_NEAR(d.Rms(0.0, 0.5), 0.0f, 1e-4f);
    // Source volume and bus volume multiply: 0.4 times 0.5 times 1 gives an amplitude of 0.2. A
    // voice that leaked through would add its own 0.4 and miss the tolerance.
    EXPECT_NEAR(d.Rms(0.5, 1.0), 0.2f * kToneRms, 0.01f)
        << "music at its own volume, the muted effects bus silent";
}

// Both sources loop, so neither would end by itself in the second half. Silence there can only
// come from Stop and DestroySource.
TEST_F(MixerAudioTest, StoppedAndDestroyedSourcesFallSilent) {
    clips.Tone("hiss", 1.0, 441, 0.4f);
    MixerAudio mixer(clips.dataDir(), out, 1);
    auto a = mixer.CreateSource();
    auto b = mixer.CreateSource();
    for (auto s : {a, b}) {
        mixer.SetClip(s, "hiss");
        mixer.SetLoop(s, true);
        mixer.Play(s);
    }
    RunFor(mixer, 0.25);
    mixer.Stop(a);
    mixer.DestroySource(b);
    mixer.Play(b); // a destroyed id is ignored
    RunFor(mixer, 0.25);
    AudioData d = Render(mixer);
    EXPECT_NEAR(d.Rms(0.0, 0.25), 2 * 0.4f * kToneRms, 0.01f);
    // Starts 10 ms after the stop, so a short tail at that point is not counted.
    EXPECT_NEAR(d.Rms(0.26, 0.5), 0.0f, 1e-4f);
}

TEST_F(MixerAudioTest, UnwritableOutputIsLoggedAndTheRunGoesOn) {
    LogLines log;
    clips.Tone("theme", 0.5, 441, 0.3f);
    // The folder no_folder is never created, so the output file cannot be opened.
    std::string bad = (clips.dir.path / "no_folder" / "mix.wav").string();
    {
        MixerAudio mixer(clips.dataDir(), bad, 2);
        auto s = mixer.CreateSource();
        mixer.SetClip(s, "theme");
        mixer.Play(s);
        RunFor(mixer, 0.5);
        EXPECT_FALSE(mixer.Finish());
    }
    EXPECT_FALSE(std::filesystem::exists(bad));
    // Counted after the mixer's scope has closed, so a second message from its destructor would be
    // caught as well.
    EXPECT_EQ(CountContaining(log.Lines(), "cannot write"), 1u);
}

} // namespace
} // namespace sl::test
