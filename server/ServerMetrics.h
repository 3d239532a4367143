#pragma once
// The counters an operator scrapes at /metrics, in the Prometheus text format: requests by route,
// method and status, their latency, store errors, and sessions and scores by outcome. Counting is
// lock-free and allocates nothing; only a scrape builds text.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sl::server {

// The routes as patterns, so the label's values stay few whatever paths clients send.
enum class HttpRoute { Health, Session, Name, Scores, Top, Me, Metrics, Other, Count };

enum class ScoreResult { Accepted, Duplicate, Refused };

// Why a score was refused, one label value each.
enum class ScoreRefusal {
    Malformed,
    TooLarge,
    Unauthorised,
    RateLimited,
    OutOfReach,
    StoreUnavailable,
    Internal,
    Other,
    Count
};

class ServerMetrics {
  public:
    ServerMetrics();
    ~ServerMetrics();

    static HttpRoute RouteOf(std::string_view path);
    static const char* Pattern(HttpRoute route);
    // GET, HEAD, POST or other, so a made-up method cannot add a label value.
    static const char* MethodLabel(std::string_view method);
    // The refusal a score's answer status stands for.
    static ScoreRefusal RefusalOf(int status);

    void CountRequest(HttpRoute route, std::string_view method, int status, double seconds);
    void CountStoreError();
    void CountSession(bool opened);
    void CountScore(ScoreResult result, ScoreRefusal reason = ScoreRefusal::Other);

    // The text exposition format, version 0.0.4.
    std::string Render() const;

  private:
    using Counter = std::atomic<uint64_t>;
    struct Latency;

    std::unique_ptr<Counter[]> requests_;
    std::unique_ptr<Latency[]> latency_;
    Counter storeErrors_{0};
    Counter sessionsOpened_{0};
    Counter sessionsRefused_{0};
    Counter scoresAccepted_{0};
    Counter scoresDuplicate_{0};
    Counter scoresRefused_[static_cast<size_t>(ScoreRefusal::Count)] = {};
};

} // namespace sl::server
