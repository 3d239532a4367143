// Which sound output a run gets from its options.
#include "app/AudioBackends.h"

#include "engine/audio/AudioTestClips.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace sl::test {
namespace {

// Asking for a recording outranks the other two switches. The first and third rows differ only in
// record, and that alone turns the expected backend from silent to mixer.
TEST(AudioBackendsTest, RecordingWinsThenMuteAndHeadlessAreSilent) {
    Log::SetQuiet(true);
    ClipFolder clips;
    struct Case {
        bool mute, headless, record;
        std::string backend;
    } cases[] = {
        {false, true, false, "silent"},
        {true, false, false, "silent"},
        {false, true, true, "mixer"},
        {true, true, true, "mixer"},
    };
    for (const Case& c : cases) {
        AudioOptions o;
        o.dataDir = clips.dataDir();
        o.mute = c.mute;
        o.headless = c.headless;
        if (c.record) o.audioOut = clips.Out("run.wav");
        std::unique_ptr<AudioDevice> device = MakeAudioBackend(o);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->backendName(), c.backend) << "mute " << c.mute << " headless " << c.headless;
    }
}

TEST(AudioBackendsTest, RecordedRunIsWrittenWhenTheDeviceGoes) {
    Log::SetQuiet(true);
    ClipFolder clips;
    clips.Tone("theme", 1.0, 441, 0.5f);
    AudioOptions o;
    o.dataDir = clips.dataDir();
    o.headless = true;
    o.audioOut = clips.Out("run.wav");
    {
        // The inner scope destroys the device before the file is read, since the recording is
        // complete only once its device is gone. Reading it inside the block would be too early.
        std::unique_ptr<AudioDevice> device = MakeAudioBackend(o);
        auto s = device->CreateSource();
        device->SetClip(s, "theme");
        device->Play(s);
        RunFor(*device, 0.5);
    }
    std::optional<AudioData> d = WavFile::Read(o.audioOut);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->seconds(), 0.5, 1e-3);
    // A file of the right length could still hold silence, so the loudness is checked as well.
    EXPECT_GT(d->Rms(0, 0.5), 0.3f);
}

} // namespace
} // namespace sl::test
