#pragma once
// Finds and decodes the clip files of a data folder: clip "theme" is <dataDir>/sounds/theme.wav, or
// .ogg when there is no WAV. Clip names are plain file stems; anything that could reach outside the
// sounds folder is refused.
#include "engine/audio/WavFile.h"

#include <optional>
#include <string>
#include <utility>

namespace sl {

class ClipFiles {
  public:
    explicit ClipFiles(std::string dataDir) : dataDir_(std::move(dataDir)) {}
    // The decoded clip (mono or stereo), or nothing, with one log line saying why: a name that is not
    // a plain stem, no file, a file that cannot be decoded or has more than two channels. Callers cache
    // the answer, so each clip is looked up (and a missing one logged) once.
    std::optional<AudioData> Load(const std::string& clip) const;
    static bool IsPlainName(const std::string& clip);
    const std::string& dataDir() const { return dataDir_; }

  private:
    std::string dataDir_;
};

} // namespace sl
