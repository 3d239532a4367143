#include "engine/audio/openal/OpenALAudio.h"

#include "engine/core/Log.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#if defined(__linux__) && !defined(__ANDROID__)
#include <dlfcn.h>
#endif

namespace sl {

namespace {
constexpr float kMinPitch = 0.05f; // slowest playback rate accepted
constexpr float kMaxPitch = 4.0f;  // fastest playback rate accepted

float Volume(float v) {
    // std::clamp lets NaN through, so non-finite values are caught first; infinity turns into
    // silence, not full volume.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}
float Pitch(float p) {
    // A pitch of 0 becomes 0.05 and one of 10 becomes 4, while NaN or infinity falls back to
    // normal speed.
    return std::isfinite(p) ? std::clamp(p, kMinPitch, kMaxPitch) : 1.0f;
}

// Sources play "in the listener's head": no distance fall-off or panning from position.
void MakeFlat(ALuint al) {
    alSourcei(al, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(al, AL_POSITION, 0, 0, 0);
    alSourcef(al, AL_ROLLOFF_FACTOR, 0);
}
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

#if defined(__linux__) && !defined(__ANDROID__)
// ALSA's messages, which it would print to the terminal; the game says what matters itself.
void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif

// Keeps the sound libraries' own messages out of the terminal: without a sound device OpenAL and the
// ALSA library it tries print a screenful about it before the game's own one line. Someone who asks
// OpenAL for its log (ALSOFT_LOGLEVEL or ALSOFT_LOGFILE) gets every message as the libraries print them.
// Returns whether they were quietened.
bool QuietSoundLibraries() {
    if (EnvSet("ALSOFT_LOGLEVEL") || EnvSet("ALSOFT_LOGFILE")) return false;
    setenv("ALSOFT_LOGLEVEL", "0", 0); // read when the first device opens
#if defined(__linux__) && !defined(__ANDROID__)
    // ALSA is looked up at run time rather than linked: the game never plays through it itself, and
    // where it is not installed OpenAL cannot load it either, so there is nothing to quieten. The
    // library stays loaded (OpenAL loads the same one) so its handler stays ours.
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    static void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa)
        if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&DropAlsaMessage);
#endif
    return true;
}
} // namespace

std::unique_ptr<OpenALAudio> OpenALAudio::Open(std::string dataDir) {
    const bool quiet = QuietSoundLibraries();
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        Log::Warn("audio: no sound output device could be opened; the game plays silently%s",
                  quiet ? " (ALSOFT_LOGLEVEL=2 shows the sound library's reasons)" : "");
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        Log::Warn("audio: the sound device %s refused a context; the game plays silently",
                  alcGetString(device, ALC_DEVICE_SPECIFIER));
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    return std::unique_ptr<OpenALAudio>(new OpenALAudio(device, context, std::move(dataDir)));
}

OpenALAudio::OpenALAudio(ALCdevice* device, ALCcontext* context, std::string dataDir)
    : device_(device), context_(context), files_(std::move(dataDir)) {
    // The ALC_CONNECTED query in Update is defined by this extension, so it is made only where the
    // extension is present.
    canCheckConnection_ = alcIsExtensionPresent(device_, "ALC_EXT_disconnect") == ALC_TRUE;
    // The pool takes its voices before any engine source exists, so CreateSource cannot use them
    // up first.
    for (OneShot& o : oneShots_) {
        o.al = NewSource();
        if (o.al) MakeFlat(o.al);
    }
    sources_.reserve(64);
    Log::Info("audio: playing on %s", alcGetString(device_, ALC_DEVICE_SPECIFIER));
}

OpenALAudio::~OpenALAudio() {
    // Sources go before buffers, because AL refuses to delete a buffer still attached to a source.
    // Both need the current context, so that goes after them, and the device last.
    for (Source& s : sources_)
        if (s.alive && s.al) alDeleteSources(1, &s.al);
    for (OneShot& o : oneShots_)
        if (o.al) alDeleteSources(1, &o.al);
    for (auto& [name, buffer] : buffers_)
        if (buffer) alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
}

ALuint OpenALAudio::NewSource() {
    // Clears an error left by an earlier call, which would otherwise be taken for a failure of
    // alGenSources.
    alGetError();
    ALuint al = 0;
    alGenSources(1, &al);
    return alGetError() == AL_NO_ERROR ? al : 0;
}

OpenALAudio::Source* OpenALAudio::Get(SourceId id) {
    // Id 1 stands for sources_[0]. The pointer returned goes into a vector, so it must not be kept
    // across a CreateSource, which may move the entries.
    if (id <= 0 || size_t(id) > sources_.size()) return nullptr;
    Source& s = sources_[size_t(id) - 1];
    return s.alive ? &s : nullptr;
}

const OpenALAudio::Source* OpenALAudio::Get(SourceId id) const {
    return const_cast<OpenALAudio*>(this)->Get(id);
}

ALuint OpenALAudio::Buffer(const std::string& clip) {
    if (clip.empty()) return 0;
    if (auto it = buffers_.find(clip); it != buffers_.end()) return it->second;
    ALuint buffer = 0;
    if (std::optional<AudioData> d = files_.Load(clip); d && d->frames() > 0) {
        std::vector<int16_t> pcm(d->samples.size());
        // Scaling by 32767 keeps full scale within 16 bits on both sides: 1.0 becomes 32767, -1.0
        // becomes -32767 and 0.5 becomes 16384.
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(std::lround(std::clamp(d->samples[i], -1.0f, 1.0f) * 32767.0f));
        alGetError();
        alGenBuffers(1, &buffer);
        ALenum format = d->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        alBufferData(buffer, format, pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)), d->rate);
        if (alGetError() != AL_NO_ERROR) {
            Log::Warn("audio: the sound device refused clip \"%s\"; it stays silent", clip.c_str());
            alDeleteBuffers(1, &buffer);
            buffer = 0;
        }
    }
    // A failure is cached as 0 too, so a missing clip is not decoded and logged again at every
    // use.
    buffers_.emplace(clip, buffer);
    return buffer;
}

void OpenALAudio::ApplyGain(const Source& s) {
    if (s.al) alSourcef(s.al, AL_GAIN, s.volume * BusVolume(s.bus));
}

float OpenALAudio::OneShotGain(const OneShot& o) const {
    // A one-shot at 0.5 on a channel at 0.5 with its bus at 0.8 gets a gain of 0.2. Once the
    // channel is gone, the effects bus alone scales it.
    const Source* ch = Get(o.channel);
    return o.volume * (ch ? ch->volume * BusVolume(ch->bus) : BusVolume(Bus::Effects));
}

AudioDevice::SourceId OpenALAudio::CreateSource() {
    Source s;
    s.al = NewSource();
    if (s.al) {
        MakeFlat(s.al);
    } else if (!warnedNoSource_) {
        Log::Warn("audio: the sound device has no more voices; later sounds stay silent");
        warnedNoSource_ = true;
    }
    sources_.push_back(s);
    return SourceId(sources_.size());
}

void OpenALAudio::DestroySource(SourceId id) {
    if (Source* s = Get(id)) {
        if (s->al) {
            alSourceStop(s->al);
            alDeleteSources(1, &s->al);
        }
        *s = Source{};
        // The slot is kept and marked dead, since erasing it would shift the positions that later
        // ids stand for. A fresh Source starts out alive, hence the flag is set after the reset.
        s->alive = false;
    }
}

void OpenALAudio::SetClip(SourceId id, const std::string& clip) {
    if (Source* s = Get(id)) {
        s->buffer = Buffer(clip);
        if (s->al) {
            // AL rejects a new buffer on a source that is playing or paused, so it is stopped
            // first; the new clip waits for Play.
            alSourceStop(s->al);
            alSourcei(s->al, AL_BUFFER, ALint(s->buffer));
        }
    }
}

void OpenALAudio::SetVolume(SourceId id, float volume) {
    if (Source* s = Get(id)) {
        s->volume = Volume(volume);
        ApplyGain(*s);
        // One-shots on this channel have its volume as a factor of their gain, so those already
        // sounding follow the change.
        for (const OneShot& o : oneShots_)
            if (o.al && o.channel == id) alSourcef(o.al, AL_GAIN, OneShotGain(o));
    }
}

void OpenALAudio::SetPitch(SourceId id, float pitch) {
    if (Source* s = Get(id)) {
        s->pitch = Pitch(pitch);
        if (s->al) alSourcef(s->al, AL_PITCH, s->pitch);
    }
}

void OpenALAudio::SetLoop(SourceId id, bool loop) {
    if (Source* s = Get(id)) {
        s->loop = loop;
        if (s->al) alSourcei(s->al, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
}

void OpenALAudio::SetSourceBus(SourceId id, Bus bus) {
    if (Source* s = Get(id)) {
        s->bus = bus;
        ApplyGain(*s);
    }
}

void OpenALAudio::SetBusVolume(Bus bus, float volume) {
    // Slot 0 is music and slot 1 serves any other bus, the same mapping BusVolume reads with.
    busVolume_[bus == Bus::Music ? 0 : 1] = Volume(volume);
    for (const Source& s : sources_)
        if (s.alive) ApplyGain(s);
    for (const OneShot& o : oneShots_)
        if (o.al) alSourcef(o.al, AL_GAIN, OneShotGain(o));
}

void OpenALAudio::Play(SourceId id) {
    Source* s = Get(id);
    if (!s || !s->al || !s->buffer) return;
    // Stopping first makes a playing source start over rather than carry on.
    alSourceStop(s->al);
    alSourcePlay(s->al);
}

void OpenALAudio::Stop(SourceId id) {
    if (Source* s = Get(id); s && s->al) alSourceStop(s->al);
}

bool OpenALAudio::IsPlaying(SourceId id) const {
    const Source* s = Get(id);
    if (!s || !s->al) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(s->al, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void OpenALAudio::PlayOneShot(SourceId channel, const std::string& clip, float volume) {
    // The clip is looked up before a voice is chosen, so a missing one cuts off no sound.
    ALuint buffer = Buffer(clip);
    if (!buffer) return;
    // A free voice if there is one, else the one started longest ago.
    size_t pick = nextOneShot_;
    // With nextOneShot_ at 10 the search tries 10, 11, 0, 1 and so on. If all twelve are playing,
    // voice 10 is taken over and the next search begins at 11.
    for (size_t k = 0; k < kOneShotVoices; ++k) {
        size_t i = (nextOneShot_ + k) % kOneShotVoices;
        ALint state = AL_STOPPED;
        if (oneShots_[i].al) alGetSourcei(oneShots_[i].al, AL_SOURCE_STATE, &state);
        if (oneShots_[i].al && state != AL_PLAYING) {
            pick = i;
            break;
        }
    }
    OneShot& o = oneShots_[pick];
    nextOneShot_ = (pick + 1) % kOneShotVoices;
    if (!o.al) return;
    o.channel = channel;
    o.volume = Volume(volume);
    const Source* ch = Get(channel);
    alSourceStop(o.al);
    alSourcei(o.al, AL_BUFFER, ALint(buffer));
    // The pitch is copied once at the start; a later SetPitch on the channel does not reach this
    // voice.
    alSourcef(o.al, AL_PITCH, ch ? ch->pitch : 1.0f);
    // OneShotGain reads o.channel and o.volume, so both have to be set before this call.
    alSourcef(o.al, AL_GAIN, OneShotGain(o));
    alSourcePlay(o.al);
}

void OpenALAudio::Update(double /*seconds*/) {
    // Polling ends after the first report, so a lost device is logged once and not every frame.
    if (!canCheckConnection_ || warnedDisconnect_) return;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device_, ALC_CONNECTED, 1, &connected);
    if (!connected) {
        Log::Warn("audio: the sound device was disconnected; the game goes on silently");
        warnedDisconnect_ = true;
    }
}

} // namespace sl
