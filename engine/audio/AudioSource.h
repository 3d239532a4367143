#pragma once
// An audio source on an object: one device source with a clip, volume, pitch and loop flag. Every
// play, stop and volume change is traced under the source's name.
#include "engine/audio/AudioDevice.h"
#include "engine/core/Component.h"

#include <string>

namespace sl {

class AudioSource : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    AudioSource();
    ~AudioSource() override;
    std::string name; // the name traced (the sound bank's entry name)
    void SetClip(const std::string& clip);
    const std::string& clip() const { return clip_; }
    void SetVolume(float v);
    float volume() const { return volume_; }
    void SetPitch(float p);
    float pitch() const { return pitch_; }
    void SetLoop(bool l);
    bool loop() const { return loop_; }
    void SetBus(AudioDevice::Bus bus);
    void Play();
    void Stop();
    bool isPlaying() const;
    void PlayOneShot(const std::string& clip, float volume = 1.0f);
    AudioDevice::SourceId id() const { return id_; }

  private:
    AudioDevice::SourceId id_ = 0;
    AudioDevice* device_ = nullptr;
    std::string clip_;
    float volume_ = 1, pitch_ = 1;
    bool loop_ = false;
};

} // namespace sl
