/*
 * Formats printf-style messages into a fixed buffer and passes each to standard error and the
 * current engine's trace.
 */
#include "engine/core/Log.h"

#include "engine/core/Engine.h"

#include <cstdarg>
#include <cstdio>

namespace sl {

namespace {
bool gQuiet = false;

void VWrite(const char* level, const char* fmt, va_list ap) {
    char buf[1024];
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (n < 0) return;
    // vsnprintf returns the untruncated length, so a 2000-character message is clamped to the 1023
    // that fit.
    Log::Write(level, std::string_view(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1));
}
} // namespace

void Log::SetQuiet(bool quiet) {
    gQuiet = quiet;
}

void Log::Write(std::string_view level, std::string_view text) {
    if (!gQuiet)
        std::fprintf(stderr, "[%.*s] %.*s\n", int(level.size()), level.data(), int(text.size()), text.data());
    // Quiet does not silence the trace, and an engine need not exist.
    if (Engine* e = Engine::Current(); e && e->trace.on()) e->trace.Begin("log").Str("text", text).End();
}

void Log::Info(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    VWrite("info", fmt, ap);
    va_end(ap);
}

void Log::Warn(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    VWrite("warn", fmt, ap);
    va_end(ap);
}

} // namespace sl
