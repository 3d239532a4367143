#pragma once
// The named sound bank. The first bank created survives scene loads and keeps the music playing;
// banks placed in later scenes remove themselves. Each entry gets its own source, so playing a name
// that is playing restarts it.
#include "audio/Sound.h"
#include "engine/core/Component.h"

#include <memory>
#include <string_view>
#include <vector>

namespace sl {

class AudioManager : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    static thread_local AudioManager* instance;
    std::vector<Sound> sounds; // scene

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void Play(std::string_view name);
    void Stop(std::string_view name);
    // The first entry with that name, or null.
    Sound* getSound(std::string_view name);
    // The carving sound's volume while a turn is held, and when it is released.
    void test();
    void test2();

  private:
    static std::weak_ptr<const bool> instanceLife_;
    bool removed_ = false;
};

} // namespace sl
