#pragma once
// Token buckets by key (an address, a player), kept in this instance's memory only: behind a load
// balancer each instance limits on its own, so the effective limit is the per-instance one times
// the number of instances a client's requests are spread over.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace sl::server {

class RateLimiter {
  public:
    // `perSecond` requests a second on average, up to `burst` at once; a rate of 0 lets everything by.
    RateLimiter(double perSecond, double burst);

    // Takes one request from the key's bucket; false when the bucket is empty.
    bool Allow(const std::string& key, int64_t nowMs);
    // Gives back a request taken by Allow that turned out not to count.
    void Refund(const std::string& key);
    bool enabled() const { return perSecond_ > 0; }

  private:
    struct Bucket {
        double tokens;
        int64_t lastMs;
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
    };
    static constexpr size_t shardCount = 16;
    // Past this many keys in a shard the idle (refilled) buckets are dropped.
    static constexpr size_t maxKeysPerShard = 65536;

    double perSecond_;
    double burst_;
    std::array<Shard, shardCount> shards_;
};

} // namespace sl::server
