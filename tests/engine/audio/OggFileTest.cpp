// Ogg Vorbis files, as the music is kept: what sox encodes decodes to the same layout, length and
// loudness, through the clip folder too; a file that is not Ogg Vorbis is refused and one cut short
// keeps what came before the cut.
#include "engine/audio/OggFile.h"
#include "engine/audio/ClipFiles.h"

#include "AudioTestClips.h"
#include "support/RunProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace sl::test {
namespace {

constexpr double kSineAmplitude = 0.5;
constexpr double kSineSeconds = 2.0;

// A sine encoded by sox into `path`; false when sox fails.
bool EncodeSine(const std::string& path, int rate, int channels, double seconds = kSineSeconds) {
    const std::string cmd = "sox -R -V1 -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                            " -t vorbis " + path + " synth " + std::to_string(seconds) + " sine 440 vol " +
                            std::to_string(kSineAmplitude) + " 2>&1";
    return RunCommand(cmd).code == 0;
}

TEST(OggFileTest, WhatSoxEncodesDecodesToItsLayoutLengthAndLoudness) {
    Log::SetQuiet(true);
    AudioTempDir dir;
    for (auto [rate, channels] : {std::pair{22050, 1}, std::pair{44100, 2}}) {
        const std::string path = dir.str() + "/sine-" + std::to_string(channels) + ".ogg";
        ASSERT_TRUE(EncodeSine(path, rate, channels)) << path;
        std::optional<AudioData> d = OggFile::Read(path);
        ASSERT_TRUE(d) << path;
        EXPECT_EQ(d->rate, rate);
        EXPECT_EQ(d->channels, channels);
        EXPECT_EQ(d->frames(), size_t(kSineSeconds * rate)) << path;
        // A sine's RMS is its amplitude over the square root of two; a lossy codec keeps it closely.
        EXPECT_NEAR(d->Rms(0.1, kSineSeconds - 0.1), kSineAmplitude / std::sqrt(2.0), 0.02) << path;
    }
}

TEST(OggFileTest, TheClipFolderReadsAnOggClip) {
    Log::SetQuiet(true);
    ClipFolder folder;
    ASSERT_TRUE(EncodeSine(folder.dataDir() + "/sounds/tune.ogg", 22050, 2));
    std::optional<AudioData> d = ClipFiles(folder.dataDir()).Load("tune");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->channels, 2);
    EXPECT_NEAR(d->seconds(), kSineSeconds, 0.01);
}

TEST(OggFileTest, AFileNotOggIsRefusedAndOneCutShortKeepsItsStart) {
    AudioTempDir dir;
    {
        LogLines log;
        EXPECT_FALSE(OggFile::Read(dir.File("text.ogg", "not a sound at all\n")));
        EXPECT_FALSE(OggFile::Read(dir.str() + "/missing.ogg"));
        EXPECT_EQ(CountContaining(log.Lines(), "audio: cannot read"), 2u);
    }
    Log::SetQuiet(true);

    // Long enough that half the file is well past the headers (which take a few kilobytes).
    constexpr double kLongSeconds = 20;
    const std::string whole = dir.str() + "/whole.ogg";
    ASSERT_TRUE(EncodeSine(whole, 22050, 1, kLongSeconds));
    const auto size = std::filesystem::file_size(whole);
    std::filesystem::copy_file(whole, dir.str() + "/cut.ogg");
    std::filesystem::resize_file(dir.str() + "/cut.ogg", size / 2);
    std::optional<AudioData> cut = OggFile::Read(dir.str() + "/cut.ogg");
    ASSERT_TRUE(cut);
    EXPECT_GT(cut->seconds(), 0.25 * kLongSeconds);
    EXPECT_LT(cut->seconds(), 0.75 * kLongSeconds);
}

} // namespace
} // namespace sl::test
