/*
 * Awake claims the shared pointer or destroys the newcomer's object; a clip requested on start
 * while no manager holds that pointer is silently dropped.
 */
#include "audio/SoundManager.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"

namespace sl {

thread_local SoundManager* SoundManager::Instance = nullptr;
std::weak_ptr<const bool> SoundManager::instanceLife_;

void SoundManager::Awake() {
    auto live = instanceLife_.lock();
    // An expired or false life token marks the pointer as stale, so the newcomer replaces it.
    if (Instance && live && *live) {
        Engine::Get().Destroy(gameObject());
        return;
    }
    Instance = this;
    instanceLife_ = lifeToken();
    Engine::Get().DontDestroyOnLoad(gameObject());
}

void SoundManager::OnDestroy() {
    // A destroyed duplicate must leave the survivor's pointer alone.
    if (Instance == this) Instance = nullptr;
}

void SoundManager::PlaySound(const std::string& clip) {
    if (_effectSource) _effectSource->PlayOneShot(clip, 1.0f);
}

void PlaySoundOnStart::Start() {
    if (SoundManager::Instance && !_clip.empty()) SoundManager::Instance->PlaySound(_clip);
}

} // namespace sl
