#pragma once
// The server's log: one line per event worth an operator's eye and one per request, to standard
// error, each in a stable key=value form (ts=... level=... msg=...) that log tools split without help.
// Lines go through a bounded queue to a writer thread, so a slow or stalled reader of standard error
// never holds a request: when the queue is full the line is dropped and counted.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sl::server {

// What a request's line says. Nothing here may carry a token, a secret, a body or a query string.
struct RequestLogLine {
    const char* method = "";
    // The route's pattern, never the raw path.
    const char* route = "";
    int status = 0;
    double durationMs = 0;
    size_t bytes = 0;
    std::string_view address;
    // 0 when the request named no player; player ids are public, they appear on the boards.
    int64_t playerId = 0;
};

class ServerLog {
  public:
    static void Info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static void Warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static void Request(const RequestLogLine& line);
    // Tests silence the log so their own output stays readable.
    static void SetQuiet(bool quiet);
    // Lines dropped because the queue was full, since the start.
    static uint64_t Dropped();
    // Waits, at most `timeoutMs`, for the queued lines to be written (before the program exits).
    static void Flush(int timeoutMs);
};

} // namespace sl::server
