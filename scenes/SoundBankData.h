#pragma once
// The sound bank's entries as the scenes fill them in: clip, volume, pitch and loop for each name.
#include <vector>

namespace sl {

struct SoundSpec {
    const char* name;
    const char* clip;
    float volume;
    float pitch;
    bool loop;
    bool music;
};

const std::vector<SoundSpec>& GameSoundBank();

} // namespace sl
