#pragma once
// The sound bank's entries as the scenes fill them in: for each name the game plays, its clip (a file
// stem under assets/sounds/), start-up volume, pitch and loop flag, and whether it is music.
#include <vector>

namespace sl {

struct SoundSpec {
    const char* name;
    const char* clip;
    float volume;
    float pitch;
    bool loop;
    bool music; // on the music bus rather than the effects bus
};

const std::vector<SoundSpec>& GameSoundBank();

} // namespace sl
