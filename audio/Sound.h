#pragma once
#include <string>

namespace sl {

class AudioSource;

// One entry of the sound bank, as the scene fills it in.
struct Sound {
    std::string name;
    std::string clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool music = false;            // on the music bus rather than the effects bus
    AudioSource* source = nullptr; // made at start-up
};

} // namespace sl
