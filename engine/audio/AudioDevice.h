#pragma once
// The audio interface: sources with a clip, volume, pitch and loop flag; play from the start, stop; one-
// shots that overlap on a channel. Backends: the recording one (headless: silent, remembers every call),
// OpenAL on the desktop, and a software mixer that renders a headless run to a WAV file.
// Clips are named by their file stem under the data folder's sounds/ ("theme" -> sounds/theme.wav or
// .ogg).
#include <string>
#include <vector>

namespace sl {

class AudioDevice {
  public:
    using SourceId = int;
    virtual ~AudioDevice() = default;
    virtual SourceId CreateSource() = 0;
    virtual void DestroySource(SourceId id) = 0;
    virtual void SetClip(SourceId id, const std::string& clip) = 0;
    virtual void SetVolume(SourceId id, float volume) = 0;
    virtual void SetPitch(SourceId id, float pitch) = 0;
    virtual void SetLoop(SourceId id, bool loop) = 0;
    // Starts the source's clip from the beginning (restarts it when playing).
    virtual void Play(SourceId id) = 0;
    virtual void Stop(SourceId id) = 0;
    virtual bool IsPlaying(SourceId id) const = 0;
    // Plays a clip once on a channel, overlapping whatever the channel and earlier one-shots play.
    virtual void PlayOneShot(SourceId channel, const std::string& clip, float volume) = 0;
    // Called once per frame with the frame's length (mixing backends advance their output).
    virtual void Update(double /*seconds*/) {}
    // Music and effects volume settings (0..1) applied on top of each source's own volume.
    enum class Bus { Music, Effects };
    virtual void SetSourceBus(SourceId /*id*/, Bus /*bus*/) {}
    virtual void SetBusVolume(Bus /*bus*/, float /*volume*/) {}
    virtual const char* backendName() const = 0;
};

// Silent backend that keeps every call; headless runs and tests use it.
class RecordingAudio : public AudioDevice {
  public:
    struct Source {
        std::string clip;
        float volume = 1, pitch = 1;
        bool loop = false, playing = false, alive = true;
        int plays = 0;
    };
    struct Call {
        std::string op; // create, clip, volume, pitch, loop, play, stop, oneshot
        SourceId id;
        std::string clip;
        float value;
    };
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
    const char* backendName() const override { return "silent"; }

    const Source* source(SourceId id) const;
    const std::vector<Call>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    bool keepCalls = false; // off by default so long runs do not grow memory
    // The bus volumes last set (untraced: every run sets them at start-up).
    void SetBusVolume(Bus bus, float volume) override { busVolumes_[bus == Bus::Music ? 0 : 1] = volume; }
    float busVolume(Bus bus) const { return busVolumes_[bus == Bus::Music ? 0 : 1]; }

  private:
    Source* Get(SourceId id);
    void Record(const char* op, SourceId id, const std::string& clip, float v);
    std::vector<Source> sources_;
    std::vector<Call> calls_;
    float busVolumes_[2] = {1, 1};
};

} // namespace sl
