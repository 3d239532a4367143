/*
 * Decodes sound files into interleaved float samples, measures their loudness as RMS, and writes
 * 16-bit WAV files through libsndfile. Writing whole data is a short run through the streaming
 * calls Open, Append and Close. During a stream, file_ tells whether one is open and failed_
 * remembers trouble; Close reads both to decide whether target_ publishes the result or discards
 * it.
 */
#include "engine/audio/WavFile.h"

#include "engine/core/Log.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace sl {

namespace {
// Longest file read into memory; anything longer is refused rather than exhausting memory.
constexpr double kMaxReadSeconds = 15 * 60;
constexpr int kMaxChannels = 8;
} // namespace

namespace {
double RmsOfFrames(const AudioData& d, size_t a, size_t b) {
    // An empty range would divide by zero below, so it counts as silence.
    if (b <= a) return 0;
    double sum = 0;
    for (size_t i = a * size_t(d.channels); i < b * size_t(d.channels); ++i)
        sum += double(d.samples[i]) * d.samples[i];
    // The squares of all channels share one mean: two stereo frames are divided by 4 samples, not
    // by 2.
    return std::sqrt(sum / double((b - a) * size_t(d.channels)));
}
} // namespace

float AudioData::Rms(double fromSeconds, double toSeconds) const {
    if (rate <= 0 || channels <= 0) return 0;
    double n = double(frames());
    // Clamping comes before the cast, as a negative time has no valid size_t value. At 48000 Hz,
    // 0.5 s gives frame 24000.
    size_t a = size_t(std::llround(std::clamp(fromSeconds * rate, 0.0, n)));
    size_t b = size_t(std::llround(std::clamp(toSeconds * rate, 0.0, n)));
    return float(RmsOfFrames(*this, a, b));
}

std::vector<float> AudioData::RmsPerWindow(double windowSeconds) const {
    std::vector<float> out;
    if (windowSeconds <= 0 || rate <= 0 || channels <= 0) return out;
    const double window = windowSeconds * rate; // frames, not necessarily whole
    const size_t n = frames();
    for (size_t k = 0;; ++k) {
        // Both edges are derived from k instead of adding up rounded lengths, so rounding errors
        // do not accumulate: windows of 2.5 frames get the edges 0, 3, 5, 8.
        size_t a = size_t(std::llround(double(k) * window));
        if (a >= n) break;
        size_t b = std::min(n, size_t(std::llround(double(k + 1) * window)));
        out.push_back(float(RmsOfFrames(*this, a, b)));
    }
    return out;
}

std::optional<AudioData> WavFile::Read(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        Log::Warn("audio: cannot read %s (%s)", path.c_str(), sf_strerror(nullptr));
        return std::nullopt;
    }
    AudioData d;
    d.rate = info.samplerate;
    d.channels = info.channels;
    // Checked before any samples are allocated, because these values decide the size. At 48000 Hz
    // the limit is 900 * 48000 = 43,200,000 frames.
    bool sane = info.samplerate > 0 && info.channels > 0 && info.channels <= kMaxChannels &&
                info.frames >= 0 && double(info.frames) <= kMaxReadSeconds * info.samplerate;
    if (!sane) {
        Log::Warn("audio: %s has an unusable layout (%d Hz, %d channels, %lld frames)", path.c_str(),
                  info.samplerate, info.channels, static_cast<long long>(info.frames));
        sf_close(f);
        return std::nullopt;
    }
    d.samples.resize(size_t(info.frames) * size_t(info.channels));
    sf_count_t got = sf_readf_float(f, d.samples.data(), info.frames);
    sf_close(f);
    if (got < 0) got = 0;
    d.samples.resize(size_t(got) * size_t(info.channels)); // a truncated file keeps what could be decoded
    return d;
}

bool WavFile::Write(const std::string& path, const AudioData& data) {
    WavFile w;
    if (!w.Open(path, data.rate, data.channels)) return false;
    w.Append(data.samples.data(), data.frames());
    return w.Close();
}

WavFile::~WavFile() {
    if (file_) Close();
}

void WavFile::Fail(const std::string& what) {
    // Only the first cause is kept in error_; what fails after it is often just a consequence.
    if (!failed_) {
        error_ = "cannot write " + path_ + ": " + what;
        Log::Warn("audio: %s", error_.c_str());
        OutputFile::NoteFailure(error_);
    }
    failed_ = true;
}

bool WavFile::Open(const std::string& path, int rate, int channels) {
    // A stream still open is finished first, while path_ and error_ still belong to it.
    if (file_) Close();
    path_ = path;
    error_.clear();
    failed_ = false;
    if (rate <= 0 || channels <= 0 || channels > kMaxChannels) {
        Fail("unusable layout");
        return false;
    }
    std::string error;
    int fd = target_.Open(path, false, error);
    if (fd < 0) {
        // Noted for the exit code already.
        error_ = error;
        failed_ = true;
        Log::Warn("audio: %s", error.c_str());
        return false;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // SF_TRUE hands the descriptor over to libsndfile, so sf_close closes it as well and Close has
    // no descriptor of its own to release.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        ::close(fd);
        target_.Discard();
        Fail(sf_strerror(nullptr));
        return false;
    }
    // Overs clip at full scale instead of wrapping round.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool WavFile::Append(const float* interleaved, size_t frames) {
    if (!file_ || failed_) return false;
    if (frames == 0) return true;
    sf_count_t wrote = sf_writef_float(file_, interleaved, sf_count_t(frames));
    // A short count means part of the block is missing, so the whole stream is marked failed and
    // Close will not publish it.
    if (wrote != sf_count_t(frames)) {
        Fail(sf_strerror(file_));
        return false;
    }
    return true;
}

bool WavFile::Close() {
    if (!file_) return false;
    // After a failure the file is going to be discarded, so completing its header would be wasted
    // work.
    if (!failed_) {
        // The header's sizes are written at close; a full disk shows up here or in the sync.
        sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        sf_write_sync(file_);
        if (sf_error(file_) != SF_ERR_NO_ERROR) Fail(sf_strerror(file_));
    }
    // The handle is closed before Publish so that the file is complete by then, and file_ is
    // cleared even on failure so that the destructor does not close it again.
    if (sf_close(file_) != 0) Fail("closing failed");
    file_ = nullptr;
    if (failed_) {
        target_.Discard();
        return false;
    }
    std::string error;
    if (!target_.Publish(error)) {
        failed_ = true;
        error_ = error;
        Log::Warn("audio: %s", error.c_str());
        return false;
    }
    return true;
}

} // namespace sl
