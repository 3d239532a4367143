#pragma once
// The debug log: a line to standard error and a `log` event in the trace.
#include <string_view>

namespace sl {

class Log {
  public:
    static void Info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static void Warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    // Lines go to stderr unless quiet (tests keep their output readable).
    static void SetQuiet(bool quiet);
    static void Write(std::string_view level, std::string_view text);
};

} // namespace sl
