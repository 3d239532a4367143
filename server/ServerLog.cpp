#include "server/ServerLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace sl::server {
namespace {

std::atomic<bool> quiet{false};

void Write(const char* level, const char* fmt, va_list args) {
    if (quiet.load(std::memory_order_relaxed)) return;
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, args);
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // One fprintf per line keeps lines from different threads whole.
    std::fprintf(stderr, "%s %s %s\n", stamp, level, text);
}

} // namespace

void ServerLog::Info(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Write("info", fmt, args);
    va_end(args);
}

void ServerLog::Warn(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Write("warn", fmt, args);
    va_end(args);
}

void ServerLog::SetQuiet(bool q) {
    quiet.store(q);
}

} // namespace sl::server
