#pragma once
// The trace: every observable effect of the game as one JSON line per event, so tests and soak runs can
// read what happened. Writing an event builds the line in a fixed buffer: no heap allocation per event.
#include "engine/core/OutputFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace sl {

class Trace {
  public:
    Trace() = default;
    ~Trace() { Close(); }
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Starts writing to a file, or to standard output for "-". A file is written beside its target and
    // renamed over it at Close; a FIFO or device is written directly. Returns false (and says why on
    // standard error) when the target cannot take it.
    bool Open(const std::string& path);
    // Writes to a stream the caller owns and closes (the fuzzer's memory stream).
    void OpenStream(FILE* out);
    // Finishes the trace: false when some of it could not be written (a full disk), which is kept as
    // an output failure for the exit code. A reader that went away (a closed pipe) only ends tracing.
    bool Close();
    bool on() const { return out_ != nullptr; }
    bool failed() const { return failed_; }
    void SetClock(int64_t frame, double seconds) {
        frame_ = frame;
        seconds_ = seconds;
    }

    // Builder for one line: Begin("sound").Str("op", "play").Num("volume", 0.3).End().
    class Line {
      public:
        Line& Str(const char* key, std::string_view value);
        Line& Num(const char* key, double value);
        Line& Int(const char* key, int64_t value);
        Line& Bool(const char* key, bool value);
        void End();

      private:
        friend class Trace;
        explicit Line(Trace* t) : trace_(t) {}
        void Key(const char* key);
        void Raw(std::string_view s);
        Trace* trace_;
    };
    Line Begin(const char* ev);

  private:
    friend class Line;
    void Write();
    void Stop(int err);
    FILE* out_ = nullptr;
    bool ownsFile_ = false;
    bool failed_ = false;
    std::string path_;
    OutputFile file_;
    int64_t frame_ = 0;
    double seconds_ = 0;
    static constexpr size_t kLineBytes = 4096;
    char buf_[kLineBytes];
    size_t len_ = 0;
    bool overflow_ = false;
};

// Appends `value` to `out` as a JSON string body (no quotes).
void JsonEscape(std::string_view value, std::string& out);

} // namespace sl
