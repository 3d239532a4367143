#pragma once
// The engine's own software mixer, for headless runs that record their sound: every playing source
// and one-shot is mixed (volume, pitch by resampling, loop) into a 44.1 kHz stream that Update()
// advances by the frame's length and streams into a 16-bit WAV file. A limiter keeps the sum under
// -1 dBFS when many sounds pile up. The file appears under its name when the mixer finishes; a
// failure to write it is logged, the run goes on, and the failure is kept for the exit code.
#include "engine/audio/AudioDevice.h"
#include "engine/audio/ClipFiles.h"
#include "engine/audio/WavFile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sl {

class MixerAudio : public AudioDevice {
  public:
    static constexpr int kRate = 44100; // Hz, output
    // Mixes clips from <dataDir>/sounds into `outPath` with 1 or 2 channels. An empty path mixes
    // without writing (benchmarks).
    MixerAudio(std::string dataDir, std::string outPath, int channels = 2);
    ~MixerAudio() override;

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
    const char* backendName() const override { return "mixer"; }

    // Closes the file and gives it its name; later calls do nothing. False when it could not be
    // written (logged).
    bool Finish();
    // The recording could not be opened or written; `error()` says why.
    bool failed() const { return out_.failed(); }
    const std::string& error() const { return out_.error(); }
    int channels() const { return channels_; }
    int64_t framesRendered() const { return framesRendered_; }
    size_t oneShotsPlaying() const { return oneShots_.size(); }

  private:
    struct Source {
        const AudioData* clip = nullptr;
        float volume = 1, pitch = 1;
        bool loop = false, playing = false, alive = true;
        Bus bus = Bus::Effects;
        double pos = 0; // in clip frames
    };
    struct OneShot {
        const AudioData* clip;
        SourceId channel;
        float volume;
        double pos;
        uint64_t order;
    };
    Source* Get(SourceId id);
    const Source* Get(SourceId id) const;
    const AudioData* Clip(const std::string& name);
    float BusVolume(Bus bus) const { return busVolume_[bus == Bus::Music ? 0 : 1]; }
    void Render(int frames);
    void Limit(float* out, int frames);
    // Adds `frames` output frames of a clip from `pos`; returns false when a clip that does not loop
    // has ended.
    bool MixVoice(const AudioData& clip, double& pos, double step, bool loop, float gain, float* out,
                  int frames);

    static constexpr int kBlockFrames = 1024;  // frames mixed at a time
    static constexpr size_t kMaxOneShots = 32; // overlapping one-shots; the oldest gives way

    ClipFiles files_;
    std::unordered_map<std::string, std::unique_ptr<AudioData>> clips_; // null: missing, already logged
    std::vector<Source> sources_;
    std::vector<OneShot> oneShots_;
    uint64_t oneShotOrder_ = 0;
    std::array<float, 2> busVolume_{1, 1};
    int channels_;
    std::vector<float> block_;
    float limiterGain_ = 1;
    double elapsed_ = 0;
    int64_t framesRendered_ = 0;
    WavFile out_;
    bool finished_ = false;
};

} // namespace sl
