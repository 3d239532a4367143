#include "server/ServerLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sl::server {
namespace {

std::atomic<bool> quiet{false};

constexpr size_t stampChars = 32;
constexpr size_t messageChars = 1024;
// Room for a message whose every character needs a backslash, plus the quotes.
constexpr size_t quotedChars = 2 * messageChars + 3;
constexpr size_t addressMaxChars = 64;
// Lines waiting for the writer; a burst beyond it is dropped rather than waited for.
constexpr size_t queueLines = 4096;
// Each slot keeps this much room, so queueing a usual line allocates nothing.
constexpr size_t slotReserveChars = 256;
// Once woken, the writer lets lines gather this long before it takes them: under load one write and
// one wake-up carry hundreds of lines instead of one each.
constexpr auto gatherTime = std::chrono::milliseconds(1);
// How long the program's exit waits for the last lines when standard error is not being read.
constexpr int exitFlushMs = 2000;

// A ring of reusable line buffers between the threads that log and the one that writes.
class LineQueue {
  public:
    LineQueue() : slots_(queueLines) {
        for (std::string& s : slots_)
            s.reserve(slotReserveChars);
        writer_ = std::thread([this] { WriteLoop(); });
        writer_.detach();
    }

    void Push(const char* line, size_t n) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (count_ == slots_.size()) {
                dropped_.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            slots_[(head_ + count_) % slots_.size()].assign(line, n);
            ++count_;
            // Only the line that finds the writer asleep wakes it; the others it finds when it comes.
            wake = sleeping_;
            sleeping_ = false;
        }
        if (wake) wake_.notify_one();
    }

    uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

    void Flush(int timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex_);
        drained_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return count_ == 0 && !writing_; });
    }

  private:
    void WriteLoop() {
        std::string out;
        out.reserve(slotReserveChars * 16);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (count_ == 0) {
                    writing_ = false;
                    drained_.notify_all();
                    sleeping_ = true;
                    wake_.wait(lock, [&] { return count_ > 0; });
                    sleeping_ = false;
                    writing_ = true;
                    lock.unlock();
                    std::this_thread::sleep_for(gatherTime);
                    lock.lock();
                }
                // Takes what is there in one go, so the lock is held only for copying.
                out.clear();
                while (count_ > 0) {
                    out += slots_[head_];
                    head_ = (head_ + 1) % slots_.size();
                    --count_;
                }
            }
            WriteAll(out);
        }
    }

    static void WriteAll(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // Nowhere left to say it; the lines are given up.
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::vector<std::string> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
    bool writing_ = false;
    bool sleeping_ = false;
    std::atomic<uint64_t> dropped_{0};
    std::thread writer_;
};

// Made on first use and never destroyed: the writer may be stuck in a write at exit.
LineQueue& Queue() {
    static LineQueue* queue = [] {
        auto* q = new LineQueue;
        std::atexit([] { ServerLog::Flush(exitFlushMs); });
        return q;
    }();
    return *queue;
}

void Emit(const char* line, int n) {
    if (n <= 0) return;
    Queue().Push(line, static_cast<size_t>(n));
}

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
    char line[quotedChars + stampChars + 32];
    int n = std::snprintf(line, sizeof line, "ts=%s level=%s msg=%s\n", stamp, level, quoted);
    Emit(line, std::min(n, static_cast<int>(sizeof line) - 1));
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
    char line[512];
    int length = std::snprintf(
        line, sizeof line,
        "ts=%s level=info msg=request method=%s route=%s status=%d dur_ms=%.3f bytes=%zu addr=%s%s\n", stamp,
        r.method, r.route, r.status, r.durationMs, r.bytes, n ? address : "-", player);
    Emit(line, std::min(length, static_cast<int>(sizeof line) - 1));
}

void ServerLog::SetQuiet(bool q) {
    quiet.store(q);
}

uint64_t ServerLog::Dropped() {
    return Queue().Dropped();
}

void ServerLog::Flush(int timeoutMs) {
    Queue().Flush(timeoutMs);
}

} // namespace sl::server
