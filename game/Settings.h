#pragma once
// The player's settings, kept in the store beside the progress: music and effects volume (percent),
// vibration and full screen (1 or 0). Each change is stored at once and applied at once; start-up
// applies the stored values.
#include <cstdint>

namespace sl {

class Engine;

namespace settings {

constexpr const char* kMusicVolumeKey = "settingsMusicVolume";     // percent
constexpr const char* kEffectsVolumeKey = "settingsEffectsVolume"; // percent
constexpr const char* kHapticsKey = "settingsHaptics";             // 1 on, 0 off
constexpr const char* kFullscreenKey = "settingsFullscreen";       // 1 on, 0 off
constexpr int kFullVolumePercent = 100;
constexpr int kVolumeStepPercent = 10;
constexpr bool kDefaultHaptics = true;
constexpr bool kDefaultFullscreen = false;

// Stored values, or the defaults (full volume, vibration on, windowed) without a store or a key.
int MusicPercent(Engine& e);
int EffectsPercent(Engine& e);
bool Haptics(Engine& e);
bool Fullscreen(Engine& e);

// Store the value (volumes clamped to 0..100) and apply it at once.
void SetMusicPercent(Engine& e, int percent);
void SetEffectsPercent(Engine& e, int percent);
void SetHaptics(Engine& e, bool on);
void SetFullscreen(Engine& e, bool on);
// Stores what the window did by itself (F11) without switching it again.
void RememberFullscreen(Engine& e, bool on);

// Apply the stored values: the audio buses; vibration; and full screen through the engine's
// platform hook when one is installed.
void ApplyAudio(Engine& e);
void ApplyAll(Engine& e);

} // namespace settings
} // namespace sl
