/*
 * Turns a clip name into decoded samples by checking the name, then trying the WAV and Ogg
 * candidates in that order; the first one present settles the result, and nothing is cached here.
 */
#include "engine/audio/ClipFiles.h"

#include "engine/audio/OggFile.h"
#include "engine/core/Log.h"

#include <filesystem>
#include <string_view>

namespace sl {

namespace {
constexpr size_t kMaxNameLength = 64;
} // namespace

bool ClipFiles::IsPlainName(const std::string& clip) {
    if (clip.empty() || clip.size() > kMaxNameLength) return false;
    for (char c : clip) {
        // Dots and slashes are not in the set, so a name can neither climb out of the folder nor
        // carry its own extension: "theme.wav" is refused.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<AudioData> ClipFiles::Load(const std::string& clip) const {
    if (!IsPlainName(clip)) {
        Log::Warn("audio: clip name \"%.64s\" is not a plain file name; it stays silent", clip.c_str());
        return std::nullopt;
    }
    namespace fs = std::filesystem;
    fs::path dir = fs::path(dataDir_) / "sounds";
    for (const char* ext : {".wav", ".ogg"}) {
        fs::path p = dir / (clip + ext);
        std::error_code ec;
        // With the error code, a failed lookup counts as not found instead of throwing.
        if (!fs::is_regular_file(p, ec)) continue;
        std::optional<AudioData> d =
            std::string_view(ext) == ".ogg" ? OggFile::Read(p.string()) : WavFile::Read(p.string());
        // A WAV that fails to decode ends the search; an Ogg beside it is not tried.
        if (!d) return std::nullopt; // already logged
        if (d->channels > 2) {
            Log::Warn("audio: %s has %d channels (mono or stereo only); it stays silent", p.string().c_str(),
                      d->channels);
            return std::nullopt;
        }
        return d;
    }
    Log::Warn("audio: no sound file for clip \"%s\" in %s; it stays silent", clip.c_str(),
              dir.string().c_str());
    return std::nullopt;
}

} // namespace sl
