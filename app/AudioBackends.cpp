#include "app/AudioBackends.h"

#include "engine/audio/MixerAudio.h"
#include "engine/core/Log.h"

#if SNOWLINE_HAS_WINDOW
#include "engine/audio/openal/OpenALAudio.h"
#endif

namespace sl {

std::unique_ptr<AudioDevice> MakeAudioBackend(const AudioOptions& options) {
    // A recording asked for on the command line wins over muting: it plays nothing aloud either.
    if (!options.audioOut.empty())
        return std::make_unique<MixerAudio>(options.dataDir, options.audioOut, options.audioOutChannels);
    if (options.mute || options.headless) return std::make_unique<RecordingAudio>();
#if SNOWLINE_HAS_WINDOW
    if (auto device = OpenALAudio::Open(options.dataDir)) return device; // Open logs its own failure
#else
    Log::Info("audio: this build has no sound device output; the game plays silently");
#endif
    return std::make_unique<RecordingAudio>();
}

} // namespace sl
