#pragma once
// Chooses the sound output for a run: the software mixer when the run records its sound to a file,
// the silent backend when muted or headless, otherwise the sound device, falling back to silence
// (with one log line) when none opens. The game never stops for sound.
#include "engine/audio/AudioDevice.h"

#include <memory>
#include <string>

namespace sl {

struct AudioOptions {
    std::string dataDir;  // the folder holding sounds/
    std::string audioOut; // record the mix into this 16-bit WAV instead of playing it
    bool mute = false;    // play nothing
    bool headless = false;
    int audioOutChannels = 2;
};

std::unique_ptr<AudioDevice> MakeAudioBackend(const AudioOptions& options);

} // namespace sl
