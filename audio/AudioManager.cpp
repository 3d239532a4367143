/*
 * Plays sounds by name through one AudioSource per entry, which Awake creates and stores in the
 * entry. Until then, or for an unknown name, Play, Stop and the volume calls do nothing. A
 * duplicate bank leaves Awake before making sources, so it stays silent.
 */
#include "audio/AudioManager.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"

namespace sl {

thread_local AudioManager* AudioManager::instance = nullptr;
std::weak_ptr<const bool> AudioManager::instanceLife_;

namespace {
constexpr float kTurningHeldVolume = 0.32f;
constexpr float kTurningReleasedVolume = 0.06f;

// An expired token and one that reads false both count as dead.
bool Live(const std::weak_ptr<const bool>& life) {
    auto p = life.lock();
    return p && *p;
}
} // namespace

void AudioManager::Awake() {
    Engine& e = Engine::Get();
    if (instance && Live(instanceLife_)) {
        removed_ = true;
        e.Destroy(gameObject());
        return;
    }
    instance = this;
    instanceLife_ = lifeToken();
    e.DontDestroyOnLoad(gameObject());
    for (Sound& s : sounds) {
        AudioSource& src = gameObject().AddComponent<AudioSource>();
        src.name = s.name;
        src.SetClip(s.clip);
        src.SetBus(s.music ? AudioDevice::Bus::Music : AudioDevice::Bus::Effects);
        src.SetPitch(s.pitch);
        src.SetLoop(s.loop);
        src.SetVolume(s.volume);
        s.source = &src;
    }
}

void AudioManager::Start() {
    // The flag keeps a duplicate from asking for the theme if Start still reaches it.
    if (!removed_) Play("theme");
}

void AudioManager::OnDestroy() {
    // A duplicate being destroyed must not clear the surviving bank's pointer.
    if (instance == this) instance = nullptr;
}

Sound* AudioManager::getSound(std::string_view name) {
    // With repeated names the first entry wins; later ones get sources but cannot be reached by
    // name.
    for (Sound& s : sounds)
        if (s.name == name) return &s;
    return nullptr;
}

void AudioManager::Play(std::string_view name) {
    if (Sound* s = getSound(name); s && s->source) s->source->Play();
}

void AudioManager::Stop(std::string_view name) {
    if (Sound* s = getSound(name); s && s->source) s->source->Stop();
}

// Replaces the volume set from the entry in Awake, without starting playback.
void AudioManager::test() {
    if (Sound* s = getSound("turning"); s && s->source) s->source->SetVolume(kTurningHeldVolume);
}

void AudioManager::test2() {
    if (Sound* s = getSound("turning"); s && s->source) s->source->SetVolume(kTurningReleasedVolume);
}

} // namespace sl
