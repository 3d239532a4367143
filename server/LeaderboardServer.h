#pragma once
// The protocol over HTTP or HTTPS: routes, JSON errors for everything the library answers by itself,
// a body limit, a log line and counters for every request, and a stop that lets the requests in
// flight finish.
#include "server/LeaderboardApi.h"
#include "server/ServerMetrics.h"

#include <atomic>
#include <memory>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace sl::server {

struct ServerConfig {
    std::string host = "127.0.0.1";
    // 0 picks a free port (see port()).
    int port = 8080;
    // Both or neither: with both the server speaks HTTPS only.
    std::string tlsCert;
    std::string tlsKey;
    // At least as many as the keep-alive connections expected at once, since each holds a thread.
    int threads = 64;
    size_t maxBodyBytes = 4096;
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

  private:
    void AddRoutes();
    void Record(const httplib::Request& req, const httplib::Response& res);

    ServerConfig config_;
    LeaderboardApi api_;
    ServerMetrics metrics_;
    std::unique_ptr<httplib::Server> http_;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> stopSent_{false};
};

} // namespace sl::server
