#pragma once
// A file the game writes for the user (the trace, the recorded sound): written under a temporary name
// beside its target and renamed over it only once complete, so a cut-short run never leaves half a
// file under the real name. Only a regular file or nothing is replaced; a folder, socket or device is
// never touched, and a stream (a FIFO or character device such as /dev/null) is written directly
// where the writer can work without seeking. Two outputs of one process never share a target.
// Failures are kept for the process's exit code: a run whose output failed must not exit 0.
#include <string>
#include <vector>

namespace sl {

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile(); // discards an output never published
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens a descriptor to write `path` through; -1 with `error` set (and kept as a failure) when the
    // target cannot take it. `streamsAllowed` lets a FIFO or character device be written directly.
    int Open(const std::string& path, bool streamsAllowed, std::string& error);
    // After the writer has closed its descriptor: flushes the name into place. False (kept as a
    // failure) when the rename fails; the temporary file is then removed.
    bool Publish(std::string& error);
    // After the writer has closed its descriptor: removes the temporary file, leaving the target as it was.
    void Discard();
    bool direct() const { return direct_; } // writing the target itself (a stream)
    const std::string& path() const { return path_; }

    // The file a write to `path` lands in: a link at its end is followed, link after link, to the
    // name it points at, which need not exist yet. Empty when the links loop.
    static std::string FinalTarget(const std::string& path);
    // Flushes a descriptor's data to the disk; false with errno set when the disk refused it.
    static bool Sync(int fd);
    // Notes an output failure for the exit code (the writers also log it).
    static void NoteFailure(const std::string& message);
    // The failures noted so far, clearing them.
    static std::vector<std::string> TakeFailures();

  private:
    void Release();
    std::string path_, temp_, key_;
    bool open_ = false, direct_ = false;
};

} // namespace sl
