#pragma once
// The server's log: timestamped lines to standard error, one per event worth an operator's eye.
namespace sl::server {

class ServerLog {
  public:
    static void Info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static void Warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    // Tests silence the log so their own output stays readable.
    static void SetQuiet(bool quiet);
};

} // namespace sl::server
