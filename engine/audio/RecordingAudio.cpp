/*
 * Keeps the state of sound sources in memory and logs the calls made on them, without playing
 * anything. Get turns an id into a live entry for the setters, Play, Stop and IsPlaying, and
 * Record appends to calls_ while keepCalls is set.
 */
#include "engine/audio/AudioDevice.h"

namespace sl {

AudioDevice::SourceId RecordingAudio::CreateSource() {
    // An id is the entry's index plus one, so the first source gets 1. Destroyed entries stay in
    // place, which keeps later ids valid.
    sources_.push_back({});
    SourceId id = SourceId(sources_.size());
    Record("create", id, {}, 0);
    return id;
}

RecordingAudio::Source* RecordingAudio::Get(SourceId id) {
    if (id <= 0 || size_t(id) > sources_.size()) return nullptr;
    Source& s = sources_[size_t(id) - 1];
    return s.alive ? &s : nullptr;
}

const RecordingAudio::Source* RecordingAudio::source(SourceId id) const {
    return const_cast<RecordingAudio*>(this)->Get(id);
}

void RecordingAudio::Record(const char* op, SourceId id, const std::string& clip, float v) {
    if (keepCalls) calls_.push_back({op, id, clip, v});
}

void RecordingAudio::DestroySource(SourceId id) {
    if (Source* s = Get(id)) s->alive = false;
}
void RecordingAudio::SetClip(SourceId id, const std::string& clip) {
    if (Source* s = Get(id)) s->clip = clip;
    Record("clip", id, clip, 0);
}
void RecordingAudio::SetVolume(SourceId id, float volume) {
    if (Source* s = Get(id)) s->volume = volume;
    Record("volume", id, {}, volume);
}
void RecordingAudio::SetPitch(SourceId id, float pitch) {
    if (Source* s = Get(id)) s->pitch = pitch;
    Record("pitch", id, {}, pitch);
}
void RecordingAudio::SetLoop(SourceId id, bool loop) {
    if (Source* s = Get(id)) s->loop = loop;
    Record("loop", id, {}, loop ? 1.f : 0.f);
}
void RecordingAudio::Play(SourceId id) {
    // Unlike the setters, a call on a dead or unknown id leaves no record here; a live one logs
    // the clip and volume it holds at this moment.
    if (Source* s = Get(id)) {
        s->playing = true;
        ++s->plays;
        Record("play", id, s->clip, s->volume);
    }
}
void RecordingAudio::Stop(SourceId id) {
    if (Source* s = Get(id)) s->playing = false;
    Record("stop", id, {}, 0);
}
bool RecordingAudio::IsPlaying(SourceId id) const {
    const Source* s = source(id);
    return s && s->playing;
}
void RecordingAudio::PlayOneShot(SourceId channel, const std::string& clip, float volume) {
    Record("oneshot", channel, clip, volume);
}

} // namespace sl
