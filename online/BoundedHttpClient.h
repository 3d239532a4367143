#pragma once
// An HTTP client of one server whose every exchange is bounded: a whole answer (status line, headers
// and body, whatever the framing: a length, chunks, or until the server closes) must arrive within a
// deadline and a size, or the exchange is cut short and fails with the reason. The HTTP library's own
// time-outs are per read, and it reads headers without a limit, so a watch thread measures each
// exchange from outside and cuts it off. Redirects are not followed. One exchange at a time; Stop may
// be called from any thread.
#ifndef __EMSCRIPTEN__
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Client;
}

namespace sl {

class BoundedHttpClient {
  public:
    struct Limits {
        double connectSeconds = 2.0;          // to open the connection
        double readSeconds = 3.0;             // between two reads, and for a write
        double deadlineSeconds = 6.0;         // for a whole exchange, from the first byte sent
        size_t maxBodyBytes = 64 * 1024;      // of an answer's body (after any decoding)
        size_t maxReceivedBytes = 256 * 1024; // everything read for one answer, headers included
    };
    static constexpr int kWatchIntervalMs = 10; // how often the watch measures an exchange

    struct Answer {
        int status = 0;    // 0: no full answer (the reason in `error`)
        std::string body;  // at most maxBodyBytes
        std::string error; // plain words, when status is 0
    };

    // `origin` is scheme://host[:port].
    BoundedHttpClient(const std::string& origin, const Limits& limits);
    ~BoundedHttpClient();
    BoundedHttpClient(const BoundedHttpClient&) = delete;
    BoundedHttpClient& operator=(const BoundedHttpClient&) = delete;

    // One request; `authorization` empty sends none, `body` empty sends a GET's none.
    Answer Send(const std::string& method, const std::string& path, const std::string& body,
                const std::string& authorization);
    // Cuts the exchange in flight short; every later one fails at once.
    void Stop();

  private:
    enum class Cut { None, Late, TooLarge, Stopped };
    void Watch();
    bool Arm(double deadline);
    Cut Disarm();

    Limits limits_;
    std::unique_ptr<httplib::Client> client_;
    std::atomic<int> socket_{-1};         // the connection's socket, as the library last opened it
    std::atomic<uint64_t> generation_{0}; // connections opened so far

    std::mutex mutex_; // guards the fields below, and every cut of the library's connection
    std::condition_variable wake_;
    bool armed_ = false;
    bool stopped_ = false;
    double deadline_ = 0; // steady-clock seconds
    uint64_t watchedGeneration_ = 0;
    uint64_t baseline_ = 0; // bytes the watched socket had received before this exchange
    Cut cut_ = Cut::None;
    std::thread watch_;
};

} // namespace sl
#endif
