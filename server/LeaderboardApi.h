#pragma once
// The protocol, apart from HTTP: checks a request, asks the store, and shapes the JSON answer. The
// server hands it what it parsed off the wire; a fuzzer can hand it anything.
#include "server/LeaderboardStore.h"
#include "server/RateLimiter.h"
#include "server/RunReplayer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    // New players one address (one /64 for IPv6) may make an hour, in bursts of as many; 0 turns it
    // off. A device that comes back with its secret is never counted.
    double newPlayersPerHour = 30;
    // How long this instance answers a board's top list from memory when no score of its own has
    // changed it; once run out, for as long again while one request reads it anew (so another
    // instance's scores show within twice this).
    int64_t topCacheMs = 1000;
    // Unix milliseconds; tests move it by hand.
    std::function<int64_t()> clock;
    // Checks the runs that come with their record by replaying them (one is made when none is given).
    // A run without a record is held to the reach rule above, or refused with requireRecords.
    std::shared_ptr<RunReplayer> replayer;
    bool requireRecords = false;
    // Off when the game's data is missing: records are then ignored and every run meets the clock's rule.
    bool replays = true;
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
    // The answer when memory alone gives it (a board's top list still fresh, or run out no longer
    // ago than its lifetime while another request reads it again), with the same rate limit as
    // Handle; nothing when the request needs the store. Never blocks on the store, so the
    // threads that read connections may call it.
    std::optional<ApiResponse> FromMemory(const ApiRequest& request);
    static ApiResponse Error(int status, std::string_view message);
    int64_t Now() const;

  private:
    ApiResponse Dispatch(const ApiRequest& request);
    ApiResponse StartSession(const ApiRequest& request);
    ApiResponse SetName(const ApiRequest& request, const Session& session);
    ApiResponse SubmitScore(const ApiRequest& request, const Session& session);
    ApiResponse Top(const ApiRequest& request);
    ApiResponse Me(const ApiRequest& request, const Session& session);
    struct TopList {
        int64_t expiresAtMs = 0;
        std::vector<BoardEntry> entries;
        // The answer to a plain top-15 request, made once for every request that reads the list.
        std::string body;
        // Once run out: a request is reading it again from the store (under topMutex_).
        mutable bool refreshing = false;
    };
    // The board's top list from memory, or from the store and then kept.
    std::shared_ptr<const TopList> CachedTop(const std::string& board);
    // After a new best: drops the board's list if the score enters it.
    void ScoreChanged(const std::string& board, int64_t best);

    LeaderboardStore& store_;
    ApiConfig config_;
    RateLimiter byAddress_;
    RateLimiter byPlayer_;
    RateLimiter newPlayers_;
    // Looked up by a view of the request's board name, so a read costs no allocation.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::mutex topMutex_;
    std::unordered_map<std::string, std::shared_ptr<const TopList>, NameHash, std::equal_to<>> topLists_;
    // Bumped by every change, so a list read from the store before it is not kept after it.
    uint64_t topGeneration_ = 0;
    std::atomic<uint64_t> sessionsStarted_{0};
};

} // namespace sl::server
