#pragma once
// Ogg Vorbis files (the game's music): decoded whole into float frames with libvorbisfile, the same way
// in the desktop and the browser builds.
#include "engine/audio/WavFile.h"

#include <optional>
#include <string>

namespace sl {

class OggFile {
  public:
    // Reads and decodes a whole file; logs and returns nothing when it cannot be read. A stream cut
    // short or damaged part-way keeps what decoded before the damage.
    static std::optional<AudioData> Read(const std::string& path);
};

} // namespace sl
