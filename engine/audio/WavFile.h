#pragma once
// Sound files: reads anything libsndfile decodes (WAV, OGG) into float frames, and writes 16-bit PCM
// WAV, whole or streamed. A write goes to a temporary name beside the target that is renamed over it
// only once everything is flushed, so a failed or cut-short write never leaves a broken file under the
// real name; a folder, FIFO or device at the path is refused (a WAV header is patched at the end,
// which a stream cannot take), and a failure is kept for the process's exit code.
#include "engine/core/OutputFile.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct sf_private_tag;

namespace sl {

// Decoded audio in memory: interleaved float samples in -1..1.
struct AudioData {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;

    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
    double seconds() const { return rate > 0 ? double(frames()) / rate : 0.0; }
    // RMS over all channels in consecutive windows of `windowSeconds` (a last partial window included).
    std::vector<float> RmsPerWindow(double windowSeconds) const;
    // RMS over all channels between two times (clamped to the data).
    float Rms(double fromSeconds, double toSeconds) const;
};

class WavFile {
  public:
    WavFile() = default;
    ~WavFile(); // finishes an open stream (flush and rename)
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // Reads and decodes a whole file; logs and returns nothing when it cannot be read.
    static std::optional<AudioData> Read(const std::string& path);
    // Writes the data as a 16-bit WAV; logs and returns false on failure.
    static bool Write(const std::string& path, const AudioData& data);

    // Streaming: Open, Append any number of times, Close. Failures are logged once; after one, the
    // stream swallows further appends and Close removes the temporary file and returns false.
    bool Open(const std::string& path, int rate, int channels);
    bool Append(const float* interleaved, size_t frames);
    bool Close();
    bool isOpen() const { return file_ != nullptr; }
    bool failed() const { return failed_; }
    // What went wrong, for a message: "cannot write PATH: why".
    const std::string& error() const { return error_; }

  private:
    void Fail(const std::string& what);
    sf_private_tag* file_ = nullptr;
    OutputFile target_;
    std::string path_, error_;
    bool failed_ = false;
};

} // namespace sl
