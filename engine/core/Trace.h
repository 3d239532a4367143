#pragma once
// The trace: every observable effect of the game as one JSON line per event, so tests and soak runs can
// read what happened. Writing an event builds the line in a fixed buffer: no heap allocation per event.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace sl {

class Trace {
  public:
    // Starts writing to a file, or to standard output for "-". Returns false (and logs) when the file
    // cannot be opened.
    bool Open(const std::string& path);
    void Close();
    bool on() const { return out_ != nullptr; }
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
    FILE* out_ = nullptr;
    bool ownsFile_ = false;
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
