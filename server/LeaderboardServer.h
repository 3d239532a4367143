#pragma once
// The protocol over HTTP or HTTPS: routes, JSON errors for everything refused before a route is
// reached, limits held while a request is read, a log line and counters for every request, and a
// stop that lets the requests in flight finish. Connections are served by a few I/O threads, so an
// idle or slow client costs memory, not a thread; store work runs on a bounded pool of its own with
// a deadline, so a slow store is answered with a fast 503 instead of holding everyone.
#include "server/LeaderboardApi.h"
#include "server/ServerMetrics.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace sl::server {

struct ServerConfig {
    std::string host = "127.0.0.1";
    // 0 picks a free port (see port()).
    int port = 8080;
    // Both or neither: with both the server speaks HTTPS only.
    std::string tlsCert;
    std::string tlsKey;
    // Threads that run store work; connections do not hold one.
    int threads = 16;
    size_t maxBodyBytes = 4096;
    // A score's submission, which carries its run's record (a few KB for ten minutes of play).
    size_t maxScoreBodyBytes = 64 * 1024;
    // The replays that check submitted runs, when api.replayer is not given.
    RunReplayer::Config replay;
    // Open connections beyond it are closed as soon as they are accepted.
    size_t maxConnections = 10000;
    // From a request's first byte to its last; a client trickling a request is cut off after it.
    std::chrono::milliseconds requestDeadline{10000};
    std::chrono::milliseconds tlsHandshakeDeadline{5000};
    // A keep-alive connection waiting for its next request is closed after it.
    std::chrono::milliseconds keepAliveIdle{5000};
    // A store call's answer is waited for this long before the client gets a 503.
    std::chrono::milliseconds storeDeadline{2000};
    ApiConfig api;
};

class LeaderboardServer {
  public:
    LeaderboardServer(LeaderboardStore& store, ServerConfig config);
    ~LeaderboardServer();

    // Opens the listening socket; false, with the reason logged, when the TLS files do not load or
    // the address cannot be bound.
    bool Bind();
    int port() const { return port_; }
    bool tls() const { return !config_.tlsCert.empty(); }
    // Serves until Stop(), then returns once the requests in flight have been answered.
    void Run();
    // Safe from any thread (a signal watcher), before, during or after Run().
    void Stop();

    // What a request's log line and counters need, gathered while it is served.
    struct Exchange {
        std::string_view method;
        std::string_view path;
        int status = 0;
        std::chrono::steady_clock::time_point start;
        size_t bytes = 0;
        std::string_view address;
        bool handled = false;
        int64_t playerId = 0;
        bool duplicate = false;
        bool storeFailed = false;
    };

    struct Core;

  private:
    void Record(const Exchange& e);
    std::string RenderMetrics() const;

    friend struct Core;
    LeaderboardStore& store_;
    ServerConfig config_;
    LeaderboardApi api_;
    ServerMetrics metrics_;
    std::unique_ptr<Core> core_;
    int port_ = 0;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> stopSent_{false};
    std::atomic<uint64_t> connectionsRefused_{0};
    std::atomic<uint64_t> storeTimeouts_{0};
    std::atomic<uint64_t> storeBusy_{0};
};

} // namespace sl::server
