#pragma once
// An HTTP/1.1 client of one server (http or https) whose every exchange is bounded: the whole answer
// must arrive within a deadline, no read may wait longer than a read time-out, and the answer is read
// with limits on each line, on the number of header lines, on the body and on everything received,
// whatever its framing (a length, chunks, or until the server closes). An answer past any limit fails
// with the reason, as soon as the limit is passed. A general HTTP library reads status lines and
// headers without such limits, so the game reads answers itself. Redirects are not followed; answers
// are asked for without compression. A connection is kept for the next exchange when the answer allows
// it. One exchange at a time; Stop may be called from any thread.
#ifndef __EMSCRIPTEN__
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace sl {

class BoundedHttpClient {
  public:
    struct Limits {
        double connectSeconds = 2.0;         // to open the connection, the secure one included
        double readSeconds = 3.0;            // between two reads, and for a write
        double deadlineSeconds = 6.0;        // for a whole exchange, from the first byte sent
        size_t maxBodyBytes = 64 * 1024;     // of an answer's body
        size_t maxReceivedBytes = 96 * 1024; // everything read for one answer, headers included
        size_t maxLineBytes = 8 * 1024;      // the status line, a header line, a chunk's size line
        size_t maxHeaderLines = 100;         // of one answer
    };

    struct Answer {
        int status = 0;    // 0: no whole answer (the reason in `error`)
        std::string body;  // at most maxBodyBytes
        std::string error; // plain words, when status is 0
    };

    // `origin` is http(s)://host[:port], as HttpLeaderboard::ValidUrl takes it.
    BoundedHttpClient(const std::string& origin, const Limits& limits);
    ~BoundedHttpClient();
    BoundedHttpClient(const BoundedHttpClient&) = delete;
    BoundedHttpClient& operator=(const BoundedHttpClient&) = delete;

    // One request; `authorization` empty sends none; a GET sends no body.
    Answer Send(const std::string& method, const std::string& path, const std::string& body,
                const std::string& authorization);
    // Cuts the exchange in flight short; every later one fails at once.
    void Stop();

  private:
    class Exchange;
    bool Connect(double deadline, std::string& error);
    bool Reusable();
    void Close();

    Limits limits_;
    bool tls_ = false;
    std::string host_;       // as resolved: an IPv6 address without its brackets
    std::string port_;       // decimal
    std::string hostHeader_; // as the Host header gives it
    ssl_ctx_st* ctx_ = nullptr;

    std::mutex mutex_; // guards the connection against Stop from another thread
    int fd_ = -1;
    ssl_st* ssl_ = nullptr;
    std::atomic<bool> stopped_{false};
};

} // namespace sl
#endif
