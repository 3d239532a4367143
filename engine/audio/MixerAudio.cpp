/*
 * Renders sound in step with game time. The setters and play calls only change the state of
 * sources and one-shots; Update works out how many frames are due and has Render mix them block by
 * block, through MixVoice for each voice, then Limit, then the file. Sources and one-shots point
 * into a shared clip cache whose entries stay for the mixer's lifetime. After Finish, Update
 * renders nothing more.
 */
#include "engine/audio/MixerAudio.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>

namespace sl {

namespace {
constexpr float kMinPitch = 0.05f;       // slowest playback rate accepted
constexpr float kMaxPitch = 4.0f;        // fastest playback rate accepted
constexpr double kMaxUpdateSeconds = 1;  // one longer frame (a stall) is rendered as this much sound
constexpr float kLimit = 0.89f;          // output peak ceiling, -1 dBFS
constexpr double kLimiterAttack = 0.001; // s for the limiter to turn a pile-up down
constexpr double kLimiterRelease = 0.08; // s for the limiter to let the level back up

// std::clamp would let NaN through, and one NaN would spoil the whole mix, so values that are not
// finite become silence.
float Volume(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}
// The lower bound stays above zero so that a voice keeps moving through its clip.
float Pitch(float p) {
    return std::isfinite(p) ? std::clamp(p, kMinPitch, kMaxPitch) : 1.0f;
}
} // namespace

MixerAudio::MixerAudio(std::string dataDir, std::string outPath, int channels)
    : files_(std::move(dataDir)), channels_(std::clamp(channels, 1, 2)) {
    block_.resize(size_t(kBlockFrames) * size_t(channels_));
    oneShots_.reserve(kMaxOneShots);
    sources_.reserve(64);
    if (!outPath.empty() && out_.Open(outPath, kRate, channels_))
        Log::Info("audio: mixing the sound into %s", outPath.c_str());
}

MixerAudio::~MixerAudio() {
    Finish();
}

// finished_ is set first, so the destructor's call after an explicit Finish does not close the
// file again.
bool MixerAudio::Finish() {
    if (finished_) return !out_.failed();
    finished_ = true;
    if (out_.isOpen()) return out_.Close();
    return !out_.failed();
}

// Ids count from 1: id 3 is sources_[2], and 0 names no source. The pointer is good only until
// CreateSource next grows the vector.
MixerAudio::Source* MixerAudio::Get(SourceId id) {
    if (id <= 0 || size_t(id) > sources_.size()) return nullptr;
    Source& s = sources_[size_t(id) - 1];
    return s.alive ? &s : nullptr;
}

const MixerAudio::Source* MixerAudio::Get(SourceId id) const {
    return const_cast<MixerAudio*>(this)->Get(id);
}

// A failed load is stored as null, so the disk is not searched again. The samples sit behind a
// unique_ptr, so the pointers handed out stay valid when the map grows.
const AudioData* MixerAudio::Clip(const std::string& name) {
    if (name.empty()) return nullptr;
    auto it = clips_.find(name);
    if (it == clips_.end()) {
        std::optional<AudioData> d = files_.Load(name);
        it = clips_.emplace(name, d ? std::make_unique<AudioData>(std::move(*d)) : nullptr).first;
    }
    return it->second.get();
}

AudioDevice::SourceId MixerAudio::CreateSource() {
    sources_.push_back({});
    return SourceId(sources_.size());
}

void MixerAudio::DestroySource(SourceId id) {
    if (Source* s = Get(id)) {
        *s = Source{};
        // The slot stays in the vector, marked dead, so other ids keep their meaning and this one
        // is not given out again.
        s->alive = false;
    }
}

void MixerAudio::SetClip(SourceId id, const std::string& clip) {
    if (Source* s = Get(id)) {
        s->clip = Clip(clip);
        s->playing = false; // a new clip waits for the next Play
        s->pos = 0;
    }
}

void MixerAudio::SetVolume(SourceId id, float volume) {
    if (Source* s = Get(id)) s->volume = Volume(volume);
}

void MixerAudio::SetPitch(SourceId id, float pitch) {
    if (Source* s = Get(id)) s->pitch = Pitch(pitch);
}

void MixerAudio::SetLoop(SourceId id, bool loop) {
    if (Source* s = Get(id)) s->loop = loop;
}

void MixerAudio::SetSourceBus(SourceId id, Bus bus) {
    if (Source* s = Get(id)) s->bus = bus;
}

void MixerAudio::SetBusVolume(Bus bus, float volume) {
    busVolume_[bus == Bus::Music ? 0 : 1] = Volume(volume);
}

void MixerAudio::Play(SourceId id) {
    if (Source* s = Get(id)) {
        s->pos = 0;
        s->playing = s->clip != nullptr;
    }
}

void MixerAudio::Stop(SourceId id) {
    if (Source* s = Get(id)) {
        s->playing = false;
        s->pos = 0;
    }
}

bool MixerAudio::IsPlaying(SourceId id) const {
    const Source* s = Get(id);
    return s && s->playing;
}

void MixerAudio::PlayOneShot(SourceId channel, const std::string& clip, float volume) {
    const AudioData* c = Clip(clip);
    if (!c) return;
    // Keeps the channel's id rather than a pointer, because sources_ may move; Render looks it up
    // for each block, so later volume and pitch changes reach a shot already playing.
    OneShot shot{c, channel, Volume(volume), 0.0, oneShotOrder_++};
    if (oneShots_.size() < kMaxOneShots) {
        oneShots_.push_back(shot);
        return;
    }
    // Age has to come from the order number: Render fills gaps with the last entry, so the
    // position in the vector says nothing about it.
    auto oldest = std::min_element(oneShots_.begin(), oneShots_.end(),
                                   [](const OneShot& a, const OneShot& b) { return a.order < b.order; });
    *oldest = shot;
}

void MixerAudio::Update(double seconds) {
    // Written as a negation so that NaN is turned away along with zero and negative lengths.
    if (!(seconds > 0) || finished_) return;
    elapsed_ += std::min(seconds, kMaxUpdateSeconds);
    // The target comes from the total time, so rounding does not add up. At 1/144 s a step is
    // 306.25 frames; after four steps the total is 1225, where rounding each step would give 1224.
    int64_t target = std::llround(elapsed_ * kRate);
    while (framesRendered_ < target) {
        int n = int(std::min<int64_t>(target - framesRendered_, kBlockFrames));
        Render(n);
        framesRendered_ += n;
    }
}

bool MixerAudio::MixVoice(const AudioData& clip, double& pos, double step, bool loop, float gain, float* out,
                          int frames) {
    const size_t len = clip.frames();
    if (len == 0) return false;
    const float* s = clip.samples.data();
    const size_t ch = size_t(clip.channels);
    const double end = double(len);
    // Frame k of channel c; around the ends a loop wraps, a one-shot is silent.
    auto at = [&](size_t i0, int offset, size_t c) -> float {
        ptrdiff_t k = ptrdiff_t(i0) + offset;
        if (k >= 0 && size_t(k) < len) return s[size_t(k) * ch + c];
        if (!loop) return 0.0f;
        // The remainder of a negative k is negative or zero: -1 stays -1, and adding len gives the
        // last frame.
        k %= ptrdiff_t(len);
        return s[size_t(k < 0 ? k + ptrdiff_t(len) : k) * ch + c];
    };
    for (int i = 0; i < frames; ++i) {
        if (pos >= end) {
            if (!loop) return false;
            // fmod keeps the fraction, so the loop has no jump: in a clip of 1000 frames, 1003.5
            // becomes 3.5. It also copes with a step longer than the clip.
            pos = std::fmod(pos, end);
        }
        size_t i0 = size_t(pos);
        float x = float(pos - double(i0));
        float v[2];
        for (size_t c = 0; c < ch; ++c) {
            // Cubic Hermite through the four frames around pos: fewer resampling images than a line.
            float p0 = at(i0, -1, c), p1 = s[i0 * ch + c], p2 = at(i0, 1, c), p3 = at(i0, 2, c);
            float c1 = 0.5f * (p2 - p0);
            float c2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
            float c3 = 0.5f * (p3 - p0) + 1.5f * (p1 - p2);
            // When x is 0 this gives p1 itself, so a 44.1 kHz clip at pitch 1 passes through
            // unchanged.
            v[c] = ((c3 * x + c2) * x + c1) * x + p1;
        }
        float l = v[0], r = ch == 2 ? v[1] : v[0];
        if (channels_ == 2) {
            out[2 * i] += l * gain;
            out[2 * i + 1] += r * gain;
        } else {
            // Averaging leaves a mono clip at its own level, since l and r are then equal.
            out[i] += 0.5f * (l + r) * gain;
        }
        pos += step;
    }
    // A one-shot that ends exactly with the block is reported now, not on the next call.
    return loop || pos < end;
}

void MixerAudio::Render(int frames) {
    float* out = block_.data();
    std::fill(block_.begin(), block_.begin() + size_t(frames) * size_t(channels_), 0.0f);
    for (Source& s : sources_) {
        if (!s.alive || !s.playing || !s.clip) continue;
        // Clip frames per output frame: a 22050 Hz clip at pitch 1 steps by 0.5, at pitch 2 by 1.
        double step = double(s.pitch) * s.clip->rate / kRate;
        if (!MixVoice(*s.clip, s.pos, step, s.loop, s.volume * BusVolume(s.bus), out, frames))
            s.playing = false;
    }
    for (size_t i = 0; i < oneShots_.size();) {
        OneShot& o = oneShots_[i];
        // A shot outlives its channel: once the source is destroyed it plays on at its own volume
        // and pitch 1 on the effects bus.
        const Source* ch = Get(o.channel);
        float gain = o.volume * (ch ? ch->volume * BusVolume(ch->bus) : BusVolume(Bus::Effects));
        double step = double(ch ? ch->pitch : 1.0f) * o.clip->rate / kRate;
        if (MixVoice(*o.clip, o.pos, step, false, gain, out, frames)) {
            ++i;
        } else {
            // The last shot fills the gap and i stays put, so the moved shot is still mixed in
            // this block.
            o = oneShots_.back();
            oneShots_.pop_back();
        }
    }
    Limit(out, frames);
    if (out_.isOpen()) out_.Append(out, size_t(frames));
}

// Sounds that pile up are turned down together instead of clipping: the gain glides down within a
// millisecond (a sudden step would click) and back up slowly; the few samples over the ceiling while it
// glides are clamped.
void MixerAudio::Limit(float* out, int frames) {
    // The share of the remaining gap closed per output frame, about 2.2% here; after 1 ms some 63%
    // of the gap is closed.
    static const float attack = float(1.0 - std::exp(-1.0 / (kLimiterAttack * kRate)));
    static const float release = float(1.0 - std::exp(-1.0 / (kLimiterRelease * kRate)));
    for (int i = 0; i < frames; ++i) {
        float* f = out + size_t(i) * size_t(channels_);
        float peak = std::fabs(f[0]);
        // The louder side sets one gain for both, which keeps the stereo balance.
        if (channels_ == 2) peak = std::max(peak, std::fabs(f[1]));
        // A peak of 1.78 asks for a gain of 0.5. limiterGain_ carries over from block to block, so
        // there is no jump where blocks meet.
        float target = peak > kLimit ? kLimit / peak : 1.0f;
        limiterGain_ += (target - limiterGain_) * (target < limiterGain_ ? attack : release);
        for (int c = 0; c < channels_; ++c)
            f[c] = std::clamp(f[c] * limiterGain_, -kLimit, kLimit);
    }
}

} // namespace sl
