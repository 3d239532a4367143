#pragma once
// The desktop sound output on OpenAL Soft: one AL source per engine source, clip buffers decoded once
// with libsndfile and shared, and a small pool of extra AL sources for one-shots so they overlap.
// OpenAL mixes on its own thread; nothing here blocks a frame.
#include "engine/audio/AudioDevice.h"
#include "engine/audio/ClipFiles.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sl {

class OpenALAudio : public AudioDevice {
  public:
    // Opens the default output device with clips from <dataDir>/sounds; null, with one log line, when
    // no device or context can be had (the caller falls back to the silent backend).
    static std::unique_ptr<OpenALAudio> Open(std::string dataDir);
    ~OpenALAudio() override;
    OpenALAudio(const OpenALAudio&) = delete;
    OpenALAudio& operator=(const OpenALAudio&) = delete;

    SourceId CreateSource() override;
    void DestroySource(SourceId id) override;
    void SetClip(SourceId id, const std::string& clip) override;
    void SetVolume(SourceId id, float volume) override;
    void SetPitch(SourceId id, float pitch) override;
    void SetLoop(SourceId id, bool loop) override;
    void Play(SourceId id) override;
    void Stop(SourceId id) override;
    bool IsPlaying(SourceId id) const override;
    void PlayOneShot(SourceId channel, const std::string& clip, float volume) override;
    void Update(double seconds) override;
    void SetSourceBus(SourceId id, Bus bus) override;
    void SetBusVolume(Bus bus, float volume) override;
    const char* backendName() const override { return "openal"; }

  private:
    OpenALAudio(ALCdevice* device, ALCcontext* context, std::string dataDir);
    struct Source {
        ALuint al = 0; // 0 when the device had no source left: this one stays silent
        ALuint buffer = 0;
        float volume = 1, pitch = 1;
        bool loop = false, alive = true;
        Bus bus = Bus::Effects;
    };
    struct OneShot {
        ALuint al = 0;
        SourceId channel = 0;
        float volume = 0;
    };
    Source* Get(SourceId id);
    const Source* Get(SourceId id) const;
    ALuint Buffer(const std::string& clip);
    static ALuint NewSource();
    float BusVolume(Bus bus) const { return busVolume_[bus == Bus::Music ? 0 : 1]; }
    void ApplyGain(const Source& s);
    float OneShotGain(const OneShot& o) const;

    static constexpr size_t kOneShotVoices = 12; // one-shots heard at once; the oldest gives way

    ALCdevice* device_;
    ALCcontext* context_;
    ClipFiles files_;
    std::unordered_map<std::string, ALuint> buffers_; // 0: missing, already logged
    std::vector<Source> sources_;
    std::array<OneShot, kOneShotVoices> oneShots_{};
    size_t nextOneShot_ = 0;
    std::array<float, 2> busVolume_{1, 1};
    bool warnedNoSource_ = false;
    bool warnedDisconnect_ = false;
    bool canCheckConnection_ = false;
};

} // namespace sl
