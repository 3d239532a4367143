#include "server/LeaderboardServer.h"

#include "server/ServerLog.h"

#include <chrono>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace sl::server {
namespace {

// Short, so a stop does not wait long on connections idling between requests.
constexpr time_t keepAliveSeconds = 2;
// The library's default of 5 requests a connection makes a busy client reconnect all the time.
constexpr size_t keepAliveMaxRequests = 100;
constexpr auto stopPoll = std::chrono::milliseconds(1);

const char* PlainWords(int status) {
    switch (status) {
    case 400:
        return "the request is malformed";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 413:
        return "the request body is too large";
    case 414:
        return "the request address is too long";
    default:
        return status >= 500 ? "internal error" : "the request was refused";
    }
}

// What the handler learnt about the request it answered, for the request's log line and counters.
// Each request is read, handled and answered on one thread of the pool, so the note is per thread.
struct RequestNote {
    std::chrono::steady_clock::time_point start;
    bool started = false;
    bool handled = false;
    int64_t playerId = 0;
    bool duplicate = false;
    bool storeFailed = false;
};
thread_local RequestNote note;

void Send(httplib::Response& res, const ApiResponse& answer) {
    res.status = answer.status;
    if (answer.status == 401) res.set_header("WWW-Authenticate", "Bearer");
    if (answer.retryAfterSeconds > 0) res.set_header("Retry-After", std::to_string(answer.retryAfterSeconds));
    res.set_content(answer.body, "application/json");
}

} // namespace

LeaderboardServer::LeaderboardServer(LeaderboardStore& store, ServerConfig config)
    : config_(std::move(config)), api_(store, config_.api) {}

LeaderboardServer::~LeaderboardServer() {
    Stop();
}

bool LeaderboardServer::Bind() {
    if (tls()) {
        auto ssl = std::make_unique<httplib::SSLServer>(config_.tlsCert.c_str(), config_.tlsKey.c_str());
        if (!ssl->is_valid()) {
            ServerLog::Warn("cannot load the TLS certificate %s or key %s", config_.tlsCert.c_str(),
                            config_.tlsKey.c_str());
            return false;
        }
        http_ = std::move(ssl);
    } else {
        http_ = std::make_unique<httplib::Server>();
    }
    // Without it, Nagle's algorithm against delayed ACKs holds each keep-alive answer ~40 ms.
    http_->set_tcp_nodelay(true);
    int threads = config_.threads;
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    http_->set_payload_max_length(config_.maxBodyBytes);
    http_->set_keep_alive_timeout(keepAliveSeconds);
    http_->set_keep_alive_max_count(keepAliveMaxRequests);
    AddRoutes();
    if (config_.port == 0) {
        port_ = http_->bind_to_any_port(config_.host);
        if (port_ <= 0) port_ = 0;
    } else if (http_->bind_to_port(config_.host, config_.port)) {
        port_ = config_.port;
    }
    if (port_ == 0) {
        ServerLog::Warn("cannot listen on %s:%d", config_.host.c_str(), config_.port);
        return false;
    }
    ServerLog::Info("listening on %s://%s:%d", tls() ? "https" : "http", config_.host.c_str(), port_);
    return true;
}

void LeaderboardServer::AddRoutes() {
    auto handle = [this](Route route) {
        return [this, route](const httplib::Request& req, httplib::Response& res) {
            ApiRequest r;
            r.route = route;
            if (req.matches.size() > 1)
                r.board = std::string_view(&*req.matches[1].first, req.matches[1].length());
            std::string count;
            if (req.has_param("count")) {
                count = req.get_param_value("count");
                r.count = count;
            }
            std::string authorization = req.get_header_value("Authorization");
            r.authorization = authorization;
            r.body = req.body;
            r.address = req.remote_addr;
            ApiResponse answer = api_.Handle(r);
            note.handled = true;
            note.playerId = answer.playerId;
            note.duplicate = answer.duplicate;
            note.storeFailed = answer.storeFailed;
            Send(res, answer);
        };
    };
    auto wrongMethod = [](const httplib::Request&, httplib::Response& res) {
        Send(res, LeaderboardApi::Error(405, "method not allowed"));
    };
    const char* topPath = R"(/v1/boards/([^/]*)/top)";
    const char* mePath = R"(/v1/boards/([^/]*)/me)";
    http_->Get("/health", handle(Route::Health));
    // Never rate-limited, like /health; see the README on keeping it off the public internet.
    http_->Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(metrics_.Render(), "text/plain; version=0.0.4; charset=utf-8");
    });
    http_->Post("/v1/session", handle(Route::Session));
    http_->Post("/v1/name", handle(Route::Name));
    http_->Post("/v1/scores", handle(Route::Scores));
    http_->Get(topPath, handle(Route::Top));
    http_->Get(mePath, handle(Route::Me));
    for (const char* path : {"/v1/session", "/v1/name", "/v1/scores"})
        http_->Get(path, wrongMethod);
    for (const char* path : {"/health", "/metrics", topPath, mePath})
        http_->Post(path, wrongMethod);

    http_->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        note = RequestNote{};
        note.start = std::chrono::steady_clock::now();
        note.started = true;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Called for every answer just before it is written, also for those the library gives by itself,
    // so a client that has its answer finds it counted in the next scrape.
    http_->set_post_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { Record(req, res); });

    // Answers the library gives by itself (no route, an oversized body) get a JSON error too.
    http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        res.set_content(nlohmann::json{{"error", PlainWords(res.status)}}.dump(), "application/json");
    });
    http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            ServerLog::Warn("request failed: %s", e.what());
        } catch (...) {
            ServerLog::Warn("request failed");
        }
        Send(res, LeaderboardApi::Error(500, "internal error"));
    });
}

void LeaderboardServer::Record(const httplib::Request& req, const httplib::Response& res) {
    // A request the library refused before routing (a malformed request line) has no start; it
    // counts as taking no time.
    double seconds =
        note.started ? std::chrono::duration<double>(std::chrono::steady_clock::now() - note.start).count()
                     : 0;
    HttpRoute route = ServerMetrics::RouteOf(req.path);
    metrics_.CountRequest(route, req.method, res.status, seconds);
    if (note.storeFailed) metrics_.CountStoreError();
    if (req.method == "POST" && route == HttpRoute::Session) metrics_.CountSession(res.status == 200);
    if (req.method == "POST" && route == HttpRoute::Scores) {
        if (res.status == 200 && note.handled)
            metrics_.CountScore(note.duplicate ? ScoreResult::Duplicate : ScoreResult::Accepted);
        else
            metrics_.CountScore(ScoreResult::Refused, ServerMetrics::RefusalOf(res.status));
    }
    RequestLogLine line;
    line.method = ServerMetrics::MethodLabel(req.method);
    line.route = ServerMetrics::Pattern(route);
    line.status = res.status;
    line.durationMs = seconds * 1000;
    line.bytes = res.body.size();
    line.address = req.remote_addr;
    line.playerId = note.playerId;
    ServerLog::Request(line);
    note = RequestNote{};
}

void LeaderboardServer::Run() {
    if (!http_) return;
    running_ = true;
    if (!stopRequested_) http_->listen_after_bind();
    running_ = false;
}

void LeaderboardServer::Stop() {
    stopRequested_ = true;
    // The library only stops a server that is already listening, so wait for Run() to get there.
    while (running_) {
        if (http_->is_running()) {
            // A second stop of the library's server would close an already closed socket.
            if (!stopSent_.exchange(true)) http_->stop();
            return;
        }
        std::this_thread::sleep_for(stopPoll);
    }
}

} // namespace sl::server
