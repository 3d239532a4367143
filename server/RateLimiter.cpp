/*
 * Limits requests with one token bucket per key: Allow refills a bucket for the time since its
 * last refill and then takes a token, and Refund puts one back. Keys are hashed over shards with a
 * mutex each, so callers block one another only when their keys share a shard.
 */
#include "server/RateLimiter.h"

#include <algorithm>
#include <functional>

namespace sl::server {

// A burst below 1 is raised to 1, since Allow needs a whole token and a smaller cap would refuse
// every request.
RateLimiter::RateLimiter(double perSecond, double burst)
    : perSecond_(perSecond), burst_(std::max(burst, 1.0)) {}

bool RateLimiter::Allow(const std::string& key, int64_t nowMs) {
    if (perSecond_ <= 0) return true;
    Shard& shard = shards_[std::hash<std::string>{}(key) % shardCount];
    std::lock_guard<std::mutex> lock(shard.mutex);
    if (shard.buckets.size() >= maxKeysPerShard) {
        for (auto it = shard.buckets.begin(); it != shard.buckets.end();) {
            double refilled = it->second.tokens + (nowMs - it->second.lastMs) * perSecond_ / 1000.0;
            // A bucket that would be full by now equals a fresh one, so erasing it changes no
            // answer.
            it = refilled >= burst_ ? shard.buckets.erase(it) : std::next(it);
        }
        // Every bucket busy means a flood of keys; starting them all afresh bounds the memory.
        if (shard.buckets.size() >= maxKeysPerShard) shard.buckets.clear();
    }
    auto [it, fresh] = shard.buckets.try_emplace(key, Bucket{burst_, nowMs});
    Bucket& b = it->second;
    // A time at or before lastMs adds nothing. At 2 tokens a second, 250 ms add 0.5.
    if (!fresh && nowMs > b.lastMs) {
        b.tokens = std::min(burst_, b.tokens + (nowMs - b.lastMs) * perSecond_ / 1000.0);
        b.lastMs = nowMs;
    }
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

void RateLimiter::Refund(const std::string& key) {
    if (perSecond_ <= 0) return;
    Shard& shard = shards_[std::hash<std::string>{}(key) % shardCount];
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.buckets.find(key);
    if (it != shard.buckets.end()) it->second.tokens = std::min(burst_, it->second.tokens + 1.0);
}

} // namespace sl::server
