// Reading and writing sound files: a round trip keeps the samples, and a write that fails never leaves
// a file under the real name.
#include "engine/audio/WavFile.h"

#include "AudioTestClips.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace sl::test {
namespace {

namespace fs = std::filesystem;

// Writes small sound files into temporary folders, reads them back, and compares samples, errors
// and folder contents. Ramp supplies the test signal, and the count of directory entries shows
// whether a write left anything besides its result. Both ways of writing are covered: Write in one
// call, and Open followed by Append, where destroying the object finishes the file. The last test
// needs no file and checks the window arithmetic of AudioData, which other audio tests measure
// with.
size_t FilesIn(const fs::path& dir) {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++n;
    }
    return n;
}

// Builds a sawtooth that repeats every 200 samples, from -100/128 to 99/128, so it stays inside
// full scale and nothing is clipped. The counter runs over interleaved samples, so left and right
// differ and a swap of channels would be noticed.
AudioData Ramp(int rate, int channels, size_t frames) {
    AudioData d;
    d.rate = rate;
    d.channels = channels;
    for (size_t i = 0; i < frames * size_t(channels); ++i)
        d.samples.push_back(float(int(i % 200) - 100) / 128.0f);
    return d;
}

TEST(WavFileTest, RoundTripKeepsLayoutAndSamplesTo16Bits) {
    Log::SetQuiet(true);
    AudioTempDir dir;
    for (int channels : {1, 2}) {
        AudioData in = Ramp(22050, channels, 3000);
        std::string path = (dir.path / ("ramp" + std::to_string(channels) + ".wav")).string();
        ASSERT_TRUE(WavFile::Write(path, in));
        // The folder is shared by both passes: it holds one file after the mono write and two
        // after the stereo one.
        EXPECT_EQ(FilesIn(dir.path), size_t(channels)) << "no temporary file is left beside it";
        std::optional<AudioData> out = WavFile::Read(path);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->rate, 22050);
        EXPECT_EQ(out->channels, channels);
        // Must stop the test on a mismatch, because the loop below indexes both vectors by the
        // length of the input.
        ASSERT_EQ(out->samples.size(), in.samples.size());
        for (size_t i = 0; i < in.samples.size(); ++i)
            ASSERT_NEAR(out->samples[i], in.samples[i], 1.0f / 32767) << i;
    }
}

// Scaled to 16 bits, 1.7 becomes about 55704, past the limit of 32767. Wrapped, it would come back
// as roughly -0.3, so the checks on sign and size tell clipping from wrapping.
TEST(WavFileTest, OversClipAtFullScaleInsteadOfWrapping) {
    Log::SetQuiet(true);
    AudioTempDir dir;
    AudioData in;
    in.rate = 44100;
    in.channels = 1;
    in.samples = {1.7f, -2.5f, 0.5f};
    std::string path = (dir.path / "loud.wav").string();
    ASSERT_TRUE(WavFile::Write(path, in));
    std::optional<AudioData> out = WavFile::Read(path);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->samples.size(), 3u);
    EXPECT_GT(out->samples[0], 0.99f);
    EXPECT_LT(out->samples[1], -0.99f);
    EXPECT_NEAR(out->samples[2], 0.5f, 1e-3f);
}

TEST(WavFileTest, StreamAppearsUnderItsNameOnlyWhenClosed) {
    Log::SetQuiet(true);
    AudioTempDir dir;
    std::string path = (dir.path / "run.wav").string();
    AudioData block = Ramp(44100, 2, 1000);
    {
        WavFile w;
        ASSERT_TRUE(w.Open(path, 44100, 2));
        // The length is given in frames, not floats: this stereo block holds 2000 floats but
        // counts as 1000 frames. Two appends therefore make the 2000 frames checked below.
        ASSERT_TRUE(w.Append(block.samples.data(), block.frames()));
        ASSERT_TRUE(w.Append(block.samples.data(), block.frames()));
        EXPECT_FALSE(fs::exists(path)) << "a half-written file never carries the real name";
        EXPECT_EQ(FilesIn(dir.path), 1u) << "the stream is written beside its target";
    } // closing on destruction finishes the file
    std::optional<AudioData> out = WavFile::Read(path);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->frames(), 2000u);
    EXPECT_EQ(FilesIn(dir.path), 1u) << "nothing but the finished file is left";
}

TEST(WavFileTest, UnreadableAndUnwritableFilesAreLoggedNotFatal) {
    LogLines log;
    AudioTempDir dir;
    // The text starts with a genuine RIFF tag, so recognising the first four bytes is not enough
    // to accept a file.
    std::string garbage = dir.File("garbage.wav", "RIFF this is not a sound file at all");
    EXPECT_FALSE(WavFile::Read(garbage));
    EXPECT_FALSE(WavFile::Read((dir.path / "absent.wav").string()));
    std::string blocked = (dir.path / "missing_folder" / "out.wav").string();
    EXPECT_FALSE(WavFile::Write(blocked, Ramp(22050, 1, 10)));
    EXPECT_FALSE(fs::exists(blocked));
    std::vector<std::string> lines = log.Lines();
    // One line for the garbage file and one for the absent file.
    EXPECT_EQ(CountContaining(lines, "cannot read"), 2u);
    EXPECT_EQ(CountContaining(lines, "cannot write"), 1u);
}

TEST(WavFileTest, OnlyARegularFileOrNothingIsReplaced) {
    Log::SetQuiet(true);
    AudioTempDir dir;
    std::string fifo = (dir.path / "fifo").string(), folder = (dir.path / "folder").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    const std::pair<std::string, const char*> refused[] = {
        {fifo, "FIFO or device"}, // a WAV header is patched at the end, which a stream cannot take
        {folder, "it is a folder"},
        {"/dev/null", "FIFO or device"},
        {(dir.path / "no" / "x.wav").string(), "does not exist"},
        {"", "no file name"},
    };
    for (const auto& [path, mentions] : refused) {
        // Empties the list of failures left by earlier opens, so the count of one below belongs to
        // this path alone.
        OutputFile::TakeFailures();
        WavFile w;
        EXPECT_FALSE(w.Open(path, 44100, 2)) << path;
        EXPECT_NE(w.error().find(mentions), std::string::npos) << w.error();
        EXPECT_EQ(OutputFile::TakeFailures().size(), 1u) << path << ": kept for the exit code";
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(folder));
    // The two entries are the FIFO and the folder themselves. A leftover temporary file would make
    // it three.
    EXPECT_EQ(FilesIn(dir.path), 2u) << "nothing was written beside them";

    std::string old = dir.File("old.wav", "not yet a sound");
    ::chmod(old.c_str(), 0640);
    ASSERT_TRUE(WavFile::Write(old, Ramp(22050, 1, 100)));
    std::optional<AudioData> back = WavFile::Read(old);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frames(), 100u);
    // The file had mode 0640 before the write. A replacement that simply took the default mode for
    // new files would normally differ.
    EXPECT_EQ(fs::status(old).permissions() & fs::perms::all, fs::perms(0640)) << "permissions kept";
}

TEST(WavFileTest, RmsPerWindowFindsWhereTheEnergyIs) {
    AudioData d;
    d.rate = 1000;
    d.channels = 1;
    // At 1000 Hz a 0.1 s window is 100 samples, so 1050 samples make ten full windows and one of
    // 50.
    d.samples.assign(1050, 0.0f);
    // Samples 300 to 399 fill window 3 exactly. Alternating between 0.5 and -0.5 makes every
    // square 0.25, so the RMS is 0.5 with no rounding to allow for.
    for (size_t i = 300; i < 400; ++i)
        d.samples[i] = (i % 2) ? 0.5f : -0.5f;
    std::vector<float> rms = d.RmsPerWindow(0.1);
    ASSERT_EQ(rms.size(), 11u) << "the last, partial window counts";
    for (size_t i = 0; i < rms.size(); ++i)
        EXPECT_FLOAT_EQ(rms[i], i == 3 ? 0.5f : 0.0f) << i;
}

} // namespace
} // namespace sl::test
