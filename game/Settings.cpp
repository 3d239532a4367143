/*
 * Reads the settings from the store, falling back to defaults, and passes them to the audio buses,
 * the haptics and the window. The setters store a value and then apply that same value directly,
 * so a change still takes effect when there is no store. The Apply functions go through the
 * getters instead, so they get the same defaults and clamping as other readers.
 */
#include "game/Settings.h"

#include "engine/audio/AudioDevice.h"
#include "engine/core/Engine.h"
#include "engine/fx/Haptics.h"
#include "engine/store/Prefs.h"

#include <algorithm>

namespace sl::settings {

namespace {
int Stored(Engine& e, const char* key, int fallback) {
    // The key is looked for first so that a stored 0, such as muted music, counts as a choice and
    // does not turn into the fallback.
    if (!e.hasPrefs() || !e.prefs().HasKey(key)) return fallback;
    return e.prefs().GetInt(key);
}

int ClampPercent(int v) {
    return std::clamp(v, 0, kFullVolumePercent);
}

float Level(int percent) {
    // Both sides are made float before dividing, so 30 gives 0.3; integer division would give 0
    // for everything below 100.
    return float(ClampPercent(percent)) / float(kFullVolumePercent);
}

void Store(Engine& e, const char* key, int value) {
    if (e.hasPrefs()) e.prefs().SetInt(key, value);
}
} // namespace

int MusicPercent(Engine& e) {
    // Clamped on reading as well as on writing, because the store may hold a value that did not
    // come through the setter: 250 reads as 100.
    return ClampPercent(Stored(e, kMusicVolumeKey, kFullVolumePercent));
}
int EffectsPercent(Engine& e) {
    return ClampPercent(Stored(e, kEffectsVolumeKey, kFullVolumePercent));
}
bool Haptics(Engine& e) {
    return Stored(e, kHapticsKey, kDefaultHaptics ? 1 : 0) != 0;
}
bool Fullscreen(Engine& e) {
    return Stored(e, kFullscreenKey, kDefaultFullscreen ? 1 : 0) != 0;
}

void SetMusicPercent(Engine& e, int percent) {
    percent = ClampPercent(percent);
    Store(e, kMusicVolumeKey, percent);
    e.audio().SetBusVolume(AudioDevice::Bus::Music, Level(percent));
}

void SetEffectsPercent(Engine& e, int percent) {
    percent = ClampPercent(percent);
    Store(e, kEffectsVolumeKey, percent);
    e.audio().SetBusVolume(AudioDevice::Bus::Effects, Level(percent));
}

void SetHaptics(Engine& e, bool on) {
    Store(e, kHapticsKey, on ? 1 : 0);
    e.haptics().SetEnabled(on);
}

void SetFullscreen(Engine& e, bool on) {
    Store(e, kFullscreenKey, on ? 1 : 0);
    if (e.setFullscreen) e.setFullscreen(on);
}

void RememberFullscreen(Engine& e, bool on) {
    // The comparison is with the stored value or the default, so leaving full screen while no key
    // exists writes nothing.
    if (Fullscreen(e) != on) Store(e, kFullscreenKey, on ? 1 : 0);
}

void ApplyAudio(Engine& e) {
    e.audio().SetBusVolume(AudioDevice::Bus::Music, Level(MusicPercent(e)));
    e.audio().SetBusVolume(AudioDevice::Bus::Effects, Level(EffectsPercent(e)));
}

void ApplyAll(Engine& e) {
    ApplyAudio(e);
    e.haptics().SetEnabled(Haptics(e));
    if (e.setFullscreen) e.setFullscreen(Fullscreen(e));
}

} // namespace sl::settings
