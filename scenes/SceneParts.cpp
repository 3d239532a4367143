/*
 * Builds objects that a scene needs besides its own content, wiring components together through
 * plain pointers. The game manager and the cross-fade overlay share one Animator. The sound bank
 * is copied entry by entry from the GameSoundBank table, while the sound player gets separate
 * sources for music and effects.
 */
#include "scenes/SceneParts.h"

#include "audio/AudioManager.h"
#include "audio/SoundManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/fx/Animator.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIRect.h"
#include "game/GameManager.h"
#include "scenes/SoundBankData.h"
#include "ui/CrossfadeOverlay.h"
#include "ui/Palette.h"
#include "ui/Widgets.h"

namespace sl {

// The fade object comes first because the manager needs its Animator. Overlay and manager must
// hold the same one, or the manager would drive an animation the overlay doesn't follow.
GameManager& BuildGameManager(Scene& scene) {
    GameObject& fade = widgets::Node(scene, "Crossfade", nullptr, {}, false);
    widgets::AddBox(fade, palette::kCrossfade);
    Animator& anim = fade.AddComponent<Animator>();
    CrossfadeOverlay& overlay = fade.AddComponent<CrossfadeOverlay>();
    overlay.animator = &anim;

    GameObject& go = scene.CreateObject("GameManager");
    GameManager& gm = go.AddComponent<GameManager>();
    gm.crossfadeTransition = &anim;
    return gm;
}

AudioManager& BuildSoundBank(Scene& scene) {
    GameObject& go = scene.CreateObject("AudioManager");
    AudioManager& bank = go.AddComponent<AudioManager>();
    for (const SoundSpec& s : GameSoundBank()) {
        Sound entry;
        entry.name = s.name;
        entry.clip = s.clip;
        entry.volume = s.volume;
        entry.pitch = s.pitch;
        entry.loop = s.loop;
        entry.music = s.music;
        bank.sounds.push_back(std::move(entry));
    }
    return bank;
}

void BuildSoundPlayer(Scene& scene) {
    GameObject& go = scene.CreateObject("SoundManager");
    AudioSource& music = go.AddComponent<AudioSource>();
    music.name = "music";
    AudioSource& effects = go.AddComponent<AudioSource>();
    effects.name = "effects";
    SoundManager& player = go.AddComponent<SoundManager>();
    // Both sources sit on one object, so the pointers, not a component lookup, decide which is
    // which.
    player._musicSource = &music;
    player._effectSource = &effects;
}

} // namespace sl
