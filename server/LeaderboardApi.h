#pragma once
// The protocol, apart from HTTP: checks a request, asks the store, and shapes the JSON answer. The
// server hands it what it parsed off the wire; a fuzzer can hand it anything.
#include "server/LeaderboardStore.h"
#include "server/RateLimiter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sl::server {

struct ApiConfig {
    int64_t sessionLifetimeMs = 30LL * 24 * 3600 * 1000;
    // The skier tops out near 5.1 m/s; the margin covers clock drift and a later, faster skier.
    double maxSpeedMetersPerSecond = 6.5;
    int64_t distanceAllowanceMeters = 60;
    // Generous per address, since players behind one carrier gateway share it.
    double addressPerSecond = 50;
    double addressBurst = 100;
    double playerPerSecond = 5;
    double playerBurst = 20;
    // Unix milliseconds; tests move it by hand.
    std::function<int64_t()> clock;
};

enum class Route { Health, Session, Name, Scores, Top, Me };

struct ApiRequest {
    Route route = Route::Health;
    std::string_view board;
    // The top list's `count` query value, when the request has one.
    std::optional<std::string_view> count;
    std::string_view authorization;
    std::string_view body;
    std::string_view address;
};

struct ApiResponse {
    int status = 200;
    std::string body;
    // Set on 429 answers.
    int retryAfterSeconds = 0;
    // For the log and the counters: the player the token or the device secret named (0 for none),
    // a score that had been counted before, and a store that could not answer.
    int64_t playerId = 0;
    bool duplicate = false;
    bool storeFailed = false;
};

class LeaderboardApi {
  public:
    LeaderboardApi(LeaderboardStore& store, ApiConfig config);

    // Never throws: store failures answer 503, anything unforeseen 500.
    ApiResponse Handle(const ApiRequest& request);
    static ApiResponse Error(int status, std::string_view message);
    int64_t Now() const;

  private:
    ApiResponse Dispatch(const ApiRequest& request);
    ApiResponse StartSession(const ApiRequest& request);
    ApiResponse SetName(const ApiRequest& request, const Session& session);
    ApiResponse SubmitScore(const ApiRequest& request, const Session& session);
    ApiResponse Top(const ApiRequest& request);
    ApiResponse Me(const ApiRequest& request, const Session& session);

    LeaderboardStore& store_;
    ApiConfig config_;
    RateLimiter byAddress_;
    RateLimiter byPlayer_;
    std::atomic<uint64_t> sessionsStarted_{0};
};

} // namespace sl::server
