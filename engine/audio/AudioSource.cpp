/*
 * Passes each call on to the audio device that was current when the source was made, and keeps its
 * own copy of clip, volume, pitch and loop so that the getters answer without a device. Tracing
 * goes through the current engine instead, so a call is traced even when no device plays it.
 */
#include "engine/audio/AudioSource.h"

#include "engine/core/Engine.h"

namespace sl {

AudioSource::AudioSource() {
    if (Engine* e = Engine::Current()) {
        device_ = &e->audio();
        id_ = device_->CreateSource();
    }
}

AudioSource::~AudioSource() {
    // The device may have been replaced (or the engine gone) since this source was made.
    Engine* e = Engine::Current();
    // device_ is only compared by address here and is not followed until it is known to be the
    // current device.
    if (device_ && e && &e->audio() == device_) device_->DestroySource(id_);
}

void AudioSource::SetClip(const std::string& clip) {
    clip_ = clip;
    if (device_) device_->SetClip(id_, clip);
}

void AudioSource::SetVolume(float v) {
    volume_ = v;
    if (device_) device_->SetVolume(id_, v);
    if (Engine* e = Engine::Current(); e && e->trace.on())
        e->trace.Begin("sound").Str("op", "volume").Str("name", name).Num("volume", v).End();
}

void AudioSource::SetPitch(float p) {
    pitch_ = p;
    if (device_) device_->SetPitch(id_, p);
}

void AudioSource::SetLoop(bool l) {
    loop_ = l;
    if (device_) device_->SetLoop(id_, l);
}

void AudioSource::SetBus(AudioDevice::Bus bus) {
    if (device_) device_->SetSourceBus(id_, bus);
}

void AudioSource::Play() {
    if (device_) device_->Play(id_);
    if (Engine* e = Engine::Current(); e && e->trace.on())
        e->trace.Begin("sound").Str("op", "play").Str("name", name).Num("volume", volume_).End();
}

void AudioSource::Stop() {
    if (device_) device_->Stop(id_);
    if (Engine* e = Engine::Current(); e && e->trace.on())
        e->trace.Begin("sound").Str("op", "stop").Str("name", name).End();
}

bool AudioSource::isPlaying() const {
    return device_ && device_->IsPlaying(id_);
}

// Traced under the clip's name, unlike the other calls, and with the shot's own volume rather than
// the source's.
void AudioSource::PlayOneShot(const std::string& clip, float volume) {
    if (device_) device_->PlayOneShot(id_, clip, volume);
    if (Engine* e = Engine::Current(); e && e->trace.on())
        e->trace.Begin("sound").Str("op", "oneshot").Str("name", clip).Num("volume", volume).End();
}

} // namespace sl
