#pragma once
// Plays loose clips once on an effects channel; the first one created survives scene loads.
#include "engine/core/Component.h"

#include <memory>
#include <string>

namespace sl {

class AudioSource;

class SoundManager : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    static thread_local SoundManager* Instance;
    AudioSource* _musicSource = nullptr;  // scene; the game never uses it
    AudioSource* _effectSource = nullptr; // scene
    void Awake() override;
    void OnDestroy() override;
    void PlaySound(const std::string& clip);

  private:
    static std::weak_ptr<const bool> instanceLife_;
};

// Plays one clip on the live SoundManager when its object starts.
class PlaySoundOnStart : public Component {
  public:
    std::string _clip; // scene
    void Start() override;
};

} // namespace sl
