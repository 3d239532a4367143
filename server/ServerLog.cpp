#include "server/ServerLog.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace sl::server {
namespace {

std::atomic<bool> quiet{false};

constexpr size_t stampChars = 32;
constexpr size_t messageChars = 1024;
// Room for a message whose every character needs a backslash, plus the quotes.
constexpr size_t quotedChars = 2 * messageChars + 3;
constexpr size_t addressMaxChars = 64;

// UTC to the millisecond: 2026-12-24T05:00:00.123Z.
void Stamp(char (&out)[stampChars]) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    size_t n = std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(out + n, sizeof out - n, ".%03dZ", static_cast<int>(millis));
}

// `text` in double quotes with quotes and backslashes escaped and control characters made visible,
// so a message can never end its line early or forge a field.
void Quote(const char* text, char (&out)[quotedChars]) {
    size_t o = 0;
    out[o++] = '"';
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c == '"' || c == '\\') {
            out[o++] = '\\';
            out[o++] = c;
        } else if (c == '\n') {
            out[o++] = '\\';
            out[o++] = 'n';
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out[o++] = '?';
        } else {
            out[o++] = c;
        }
    }
    out[o++] = '"';
    out[o] = '\0';
}

void Write(const char* level, const char* fmt, va_list args) {
    if (quiet.load(std::memory_order_relaxed)) return;
    char text[messageChars];
    std::vsnprintf(text, sizeof text, fmt, args);
    char quoted[quotedChars];
    Quote(text, quoted);
    char stamp[stampChars];
    Stamp(stamp);
    // One fprintf per line keeps lines from different threads whole.
    std::fprintf(stderr, "ts=%s level=%s msg=%s\n", stamp, level, quoted);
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

void ServerLog::Request(const RequestLogLine& r) {
    if (quiet.load(std::memory_order_relaxed)) return;
    char stamp[stampChars];
    Stamp(stamp);
    // The address comes from the socket, but is still kept to the characters of an IP address.
    char address[addressMaxChars + 1];
    size_t n = 0;
    for (char c : r.address) {
        if (n == addressMaxChars) break;
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' ||
                  c == ':';
        address[n++] = ok ? c : '?';
    }
    address[n] = '\0';
    char player[32] = "";
    if (r.playerId > 0) std::snprintf(player, sizeof player, " player=%" PRId64, r.playerId);
    std::fprintf(
        stderr, "ts=%s level=info msg=request method=%s route=%s status=%d dur_ms=%.3f bytes=%zu addr=%s%s\n",
        stamp, r.method, r.route, r.status, r.durationMs, r.bytes, n ? address : "-", player);
}

void ServerLog::SetQuiet(bool q) {
    quiet.store(q);
}

} // namespace sl::server
