/*
 * Sorts each answered request and each score or session outcome into a fixed set of atomic
 * counters, and turns those counters into scrape text on demand. A path is first reduced to a
 * route by RouteOf, then CountRequest turns route, method and status into one array index and the
 * duration into a histogram bucket. Render walks the same arrays with the same index arithmetic,
 * so the counting side and the printing side have to change together. The counters are the only
 * shared state, and they are updated and read with relaxed atomics and no lock.
 */
#include "server/ServerMetrics.h"

#include "online/LeaderboardWire.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace sl::server {
namespace {

// Count is the enum's end marker, so a route added before it enlarges the arrays by itself.
// Pattern still needs a case for it, or it is printed as "other".
constexpr size_t routeCount = static_cast<size_t>(HttpRoute::Count);
constexpr const char* methodLabels[] = {"GET", "HEAD", "POST", "other"};
// The last label is the catch-all that MethodIndex falls back to, so a new method goes before it.
constexpr size_t methodCount = sizeof methodLabels / sizeof methodLabels[0];
// One slot for each status from 100 to 599, and one for anything else.
constexpr int statusLow = 100;
constexpr int statusHigh = 599;
// 599 - 100 + 2 gives 501 slots: 0 to 499 for the statuses themselves and 500 for the rest.
constexpr size_t statusSlots = statusHigh - statusLow + 2;
// Seconds; from a cached top-list read on loopback to a store that is struggling.
constexpr double latencyBuckets[] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                     0.1,    0.25,  0.5,    1,     2.5,  5};
constexpr size_t bucketCount = sizeof latencyBuckets / sizeof latencyBuckets[0];

// Indexed by the numeric value of ScoreRefusal, so the order must be that of the enum. The
// assertion below catches a missing label but not two that are swapped.
constexpr const char* refusalLabels[] = {"malformed",    "too_large",         "unauthorised", "rate_limited",
                                         "out_of_reach", "store_unavailable", "internal",     "other"};
static_assert(sizeof refusalLabels / sizeof refusalLabels[0] == static_cast<size_t>(ScoreRefusal::Count));

// The comparison is exact and case-sensitive, so "get" counts as "other". The loop stops one short
// of the end because the last label is the fallback, not a method to match.
size_t MethodIndex(std::string_view method) {
    for (size_t i = 0; i + 1 < methodCount; ++i)
        if (method == methodLabels[i]) return i;
    return methodCount - 1;
}

// For example, 404 lands in slot 304, while 0 or 700 lands in slot 500. The result is below
// statusSlots for any int, which keeps the index in CountRequest in range.
size_t StatusSlot(int status) {
    return status >= statusLow && status <= statusHigh ? static_cast<size_t>(status - statusLow)
                                                       : statusSlots - 1;
}

void Append(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* fmt, ...) {
    // One call adds at most 255 characters. A longer line would be cut and lose its newline,
    // running into the next sample, so each call's text has to stay below that.
    char line[256];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, not what it stored, so the length
    // is capped before it is used. A negative result means a formatting error and adds nothing.
    if (n > 0) out.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

void Header(std::string& out, const char* name, const char* type, const char* help) {
    Append(out, "# HELP %s %s\n# TYPE %s %s\n", name, help, name, type);
}

} // namespace

// Per route: how many requests ended in each bucket (the last is past the largest bound) and the
// sum of their times in nanoseconds.
struct ServerMetrics::Latency {
    // Each request is counted in one bucket only. Render does the adding up that the cumulative
    // "le" series need, which keeps counting down to a single increment here.
    Counter buckets[bucketCount + 1] = {};
    Counter sumNanos{0};
};

// The trailing () sets the request counters to zero, and Latency's own initialisers do the same
// for its members. The size is 8 routes * 4 methods * 501 slots = 16032 counters.
ServerMetrics::ServerMetrics()
    : requests_(new Counter[routeCount * methodCount * statusSlots]()), latency_(new Latency[routeCount]) {}

// Defined here rather than in the header because deleting the Latency array needs the complete
// type, which only this file has.
ServerMetrics::~ServerMetrics() = default;

// The fixed paths must match in full. An unknown path is not an error: it becomes Other.
HttpRoute ServerMetrics::RouteOf(std::string_view path) {
    if (path == "/health") return HttpRoute::Health;
    if (path == LeaderboardWire::kSessionPath) return HttpRoute::Session;
    if (path == LeaderboardWire::kNamePath) return HttpRoute::Name;
    if (path == LeaderboardWire::kScoresPath) return HttpRoute::Scores;
    if (path == "/metrics") return HttpRoute::Metrics;
    constexpr std::string_view boards = LeaderboardWire::kBoardsPrefix;
    if (path.substr(0, boards.size()) == boards) {
        std::string_view rest = path.substr(boards.size());
        size_t slash = rest.find('/');
        // The part before the first slash is not checked, so different boards share one route. All
        // that follows that slash must equal the route's name, so a further segment after it gives
        // Other.
        if (slash != std::string_view::npos) {
            std::string_view tail = rest.substr(slash + 1);
            if (tail == LeaderboardWire::kTopRoute) return HttpRoute::Top;
            if (tail == LeaderboardWire::kMeRoute) return HttpRoute::Me;
        }
    }
    return HttpRoute::Other;
}

// The strings returned live as long as the program, so callers may keep the pointer. Render uses
// them as label values without escaping, so a pattern must not hold a quote, a backslash or a
// newline.
const char* ServerMetrics::Pattern(HttpRoute route) {
    switch (route) {
    case HttpRoute::Health:
        return "/health";
    case HttpRoute::Session:
        return LeaderboardWire::kSessionPath;
    case HttpRoute::Name:
        return LeaderboardWire::kNamePath;
    case HttpRoute::Scores:
        return LeaderboardWire::kScoresPath;
    case HttpRoute::Top:
        return LeaderboardWire::kTopPattern;
    case HttpRoute::Me:
        return LeaderboardWire::kMePattern;
    case HttpRoute::Metrics:
        return "/metrics";
    default:
        return "other";
    }
}

const char* ServerMetrics::MethodLabel(std::string_view method) {
    return methodLabels[MethodIndex(method)];
}

// Statuses without a case of their own, successes included, give Other, so the caller decides
// first whether the score was refused at all.
ScoreRefusal ServerMetrics::RefusalOf(int status) {
    switch (status) {
    case 400:
        return ScoreRefusal::Malformed;
    case 401:
        return ScoreRefusal::Unauthorised;
    case 413:
        return ScoreRefusal::TooLarge;
    case 422:
        return ScoreRefusal::OutOfReach;
    case 429:
        return ScoreRefusal::RateLimited;
    case 500:
        return ScoreRefusal::Internal;
    case 503:
        return ScoreRefusal::StoreUnavailable;
    default:
        return ScoreRefusal::Other;
    }
}

void ServerMetrics::CountRequest(HttpRoute route, std::string_view method, int status, double seconds) {
    // The route indexes both arrays unchecked, so it must be a real route and never
    // HttpRoute::Count.
    size_t r = static_cast<size_t>(route);
    // The index runs route, then method, then status. Session (1), POST (2) and status 200 (slot
    // 100) give (1 * 4 + 2) * 501 + 100 = 3106.
    requests_[(r * methodCount + MethodIndex(method)) * statusSlots + StatusSlot(status)].fetch_add(
        1, std::memory_order_relaxed);
    // Finds the first bound that is not below the time. 0.003 s passes 0.0005, 0.001 and 0.0025
    // and stops at 0.005, bucket 3. A time equal to a bound stays in that bucket, as "le" means
    // less than or equal, and one above 5 s ends in the extra last bucket.
    size_t bucket = 0;
    while (bucket < bucketCount && seconds > latencyBuckets[bucket])
        ++bucket;
    Latency& l = latency_[r];
    l.buckets[bucket].fetch_add(1, std::memory_order_relaxed);
    // Whole nanoseconds let the sum be an integer that fetch_add can handle. Zero or negative
    // times add nothing to it, though the request is still counted in the first bucket.
    l.sumNanos.fetch_add(static_cast<uint64_t>(seconds > 0 ? seconds * 1e9 : 0), std::memory_order_relaxed);
}

void ServerMetrics::CountStoreError() {
    storeErrors_.fetch_add(1, std::memory_order_relaxed);
}

void ServerMetrics::CountSession(bool opened) {
    (opened ? sessionsOpened_ : sessionsRefused_).fetch_add(1, std::memory_order_relaxed);
}

// The reason matters only for a refused score and is ignored for the other two results. It is used
// as an array index, so it must not be ScoreRefusal::Count.
void ServerMetrics::CountScore(ScoreResult result, ScoreRefusal reason) {
    Counter& c = result == ScoreResult::Accepted    ? scoresAccepted_
                 : result == ScoreResult::Duplicate ? scoresDuplicate_
                                                    : scoresRefused_[static_cast<size_t>(reason)];
    c.fetch_add(1, std::memory_order_relaxed);
}

// Counting goes on while this runs, so the numbers are not one snapshot: a request may show in one
// family and not yet in the next.
std::string ServerMetrics::Render() const {
    std::string out;
    out.reserve(8192);
    Header(out, "snowline_http_requests_total", "counter",
           "HTTP requests answered, by route pattern, method and status.");
    for (size_t r = 0; r < routeCount; ++r)
        for (size_t m = 0; m < methodCount; ++m)
            for (size_t s = 0; s < statusSlots; ++s) {
                uint64_t n =
                    requests_[(r * methodCount + m) * statusSlots + s].load(std::memory_order_relaxed);
                // Combinations that never occurred are left out, otherwise each scrape would carry
                // thousands of zero lines.
                if (n == 0) continue;
                char status[8] = "other";
                // The last slot keeps the preset "other"; the ones before it are turned back into
                // their number, slot 304 into "404".
                if (s + 1 < statusSlots)
                    std::snprintf(status, sizeof status, "%d", static_cast<int>(s) + statusLow);
                Append(out,
                       "snowline_http_requests_total{route=\"%s\",method=\"%s\",status=\"%s\"} %" PRIu64 "\n",
                       Pattern(static_cast<HttpRoute>(r)), methodLabels[m], status, n);
            }

    Header(out, "snowline_http_request_duration_seconds", "histogram",
           "Time from a request's headers read to its answer written, by route pattern.");
    for (size_t r = 0; r < routeCount; ++r) {
        const Latency& l = latency_[r];
        // The buckets are copied once and the total is taken from the copy. The +Inf bucket and
        // the count therefore agree with each other and are never below the finite buckets, even
        // while requests are being counted.
        uint64_t counts[bucketCount + 1];
        uint64_t total = 0;
        for (size_t b = 0; b <= bucketCount; ++b)
            total += counts[b] = l.buckets[b].load(std::memory_order_relaxed);
        if (total == 0) continue;
        const char* route = Pattern(static_cast<HttpRoute>(r));
        uint64_t cumulative = 0;
        // Each printed bucket includes those before it: counts of 2, 0 and 3 come out as 2, 2 and
        // 5. The bucket past the largest bound appears only in the +Inf line.
        for (size_t b = 0; b < bucketCount; ++b) {
            cumulative += counts[b];
            Append(out, "snowline_http_request_duration_seconds_bucket{route=\"%s\",le=\"%g\"} %" PRIu64 "\n",
                   route, latencyBuckets[b], cumulative);
        }
        Append(out, "snowline_http_request_duration_seconds_bucket{route=\"%s\",le=\"+Inf\"} %" PRIu64 "\n",
               route, total);
        Append(out, "snowline_http_request_duration_seconds_sum{route=\"%s\"} %.9f\n", route,
               static_cast<double>(l.sumNanos.load(std::memory_order_relaxed)) / 1e9);
        Append(out, "snowline_http_request_duration_seconds_count{route=\"%s\"} %" PRIu64 "\n", route, total);
    }

    Header(out, "snowline_store_errors_total", "counter",
           "Requests the store could not answer (answered 503).");
    Append(out, "snowline_store_errors_total %" PRIu64 "\n", storeErrors_.load(std::memory_order_relaxed));

    Header(out, "snowline_sessions_total", "counter", "Guest sessions asked for, by result.");
    Append(out, "snowline_sessions_total{result=\"opened\"} %" PRIu64 "\n",
           sessionsOpened_.load(std::memory_order_relaxed));
    Append(out, "snowline_sessions_total{result=\"refused\"} %" PRIu64 "\n",
           sessionsRefused_.load(std::memory_order_relaxed));

    Header(out, "snowline_scores_total", "counter",
           "Scores sent, by result, and for refused ones by reason.");
    Append(out, "snowline_scores_total{result=\"accepted\"} %" PRIu64 "\n",
           scoresAccepted_.load(std::memory_order_relaxed));
    Append(out, "snowline_scores_total{result=\"duplicate\"} %" PRIu64 "\n",
           scoresDuplicate_.load(std::memory_order_relaxed));
    // Unlike the request series, these are printed even at zero, so each reason has a series from
    // the first scrape on.
    for (size_t i = 0; i < static_cast<size_t>(ScoreRefusal::Count); ++i)
        Append(out, "snowline_scores_total{result=\"refused\",reason=\"%s\"} %" PRIu64 "\n", refusalLabels[i],
               scoresRefused_[i].load(std::memory_order_relaxed));
    return out;
}

} // namespace sl::server
