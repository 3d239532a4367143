/*
 * Opens a Vorbis stream, checks its rate, channel count and length before reserving memory, then
 * appends decoded blocks until the end. Failure before decoding gives nothing, while trouble
 * during it ends the loop and returns the samples gathered so far. The layout and length found at
 * the start bind the whole read.
 */
#include "engine/audio/OggFile.h"

#include "engine/core/Log.h"

#include <vorbis/vorbisfile.h>

namespace sl {

namespace {
constexpr double kMaxReadSeconds = 15 * 60; // longer than any clip the game has
constexpr int kMaxChannels = 2;
constexpr int kReadFrames = 4096; // frames asked for at a time

const char* Why(long rc) {
    switch (rc) {
    case OV_EREAD:
        return "it cannot be read";
    case OV_ENOTVORBIS:
        return "it is not Ogg Vorbis";
    case OV_EVERSION:
        return "its Vorbis version is not known";
    case OV_EBADHEADER:
        return "its Vorbis header is damaged";
    case OV_EFAULT:
        return "the decoder failed";
    default:
        return "it is damaged";
    }
}
} // namespace

std::optional<AudioData> OggFile::Read(const std::string& path) {
    OggVorbis_File vf;
    // A failed open leaves nothing to clear; each return after a successful one must call ov_clear
    // first.
    if (int rc = ov_fopen(path.c_str(), &vf); rc != 0) {
        Log::Warn("audio: cannot read %s (%s)", path.c_str(), Why(rc));
        return std::nullopt;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    AudioData d;
    d.rate = info ? int(info->rate) : 0;
    d.channels = info ? info->channels : 0;
    // An unknown length comes back negative and is refused; at 44100 Hz the limit is 900 s * 44100
    // = 39,690,000 frames.
    const bool sane = d.rate > 0 && d.channels > 0 && d.channels <= kMaxChannels && total >= 0 &&
                      double(total) <= kMaxReadSeconds * d.rate;
    if (!sane) {
        Log::Warn("audio: %s has an unusable layout (%d Hz, %d channels, %lld frames)", path.c_str(), d.rate,
                  d.channels, static_cast<long long>(total));
        ov_clear(&vf);
        return std::nullopt;
    }
    d.samples.reserve(size_t(total) * size_t(d.channels));
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long n = ov_read_float(&vf, &pcm, kReadFrames, &section);
        if (n == 0) break;
        if (n == OV_HOLE) continue; // a gap in the stream: decoding goes on after it
        const vorbis_info* now = ov_info(&vf, section);
        // A chained stream may switch rate or channels between sections, which one AudioData
        // cannot hold.
        if (n < 0 || !now || now->channels != d.channels || int(now->rate) != d.rate) {
            Log::Warn("audio: %s is damaged after %.2f s (%s); the rest stays silent", path.c_str(),
                      d.seconds(), n < 0 ? Why(n) : "its layout changes");
            break;
        }
        // Stops before the samples outgrow the space reserved from the stream's stated length.
        if (d.samples.size() + size_t(n) * size_t(d.channels) > size_t(total) * size_t(d.channels)) {
            Log::Warn("audio: %s holds more than its header says; the rest is not read", path.c_str());
            break;
        }
        // The decoder gives one array per channel; stereo is stored interleaved as L0 R0 L1 R1.
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < d.channels; ++c)
                d.samples.push_back(pcm[c][i]);
    }
    ov_clear(&vf);
    return d;
}

} // namespace sl
