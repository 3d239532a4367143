/*
 * Runs an httplib server on a background thread from construction until Stop and answers
 * leaderboard requests from containers in memory. A request first meets the pre-routing handler,
 * where a test's intercept may answer it; otherwise it goes on to the handlers set up in Routes. A
 * session request turns a device secret into a player id and a token, and later requests find
 * their player through that token. Players, tokens, scores and counters live outside the httplib
 * object, so they survive a Stop followed by a Start. One mutex guards that state and a second one
 * guards only the intercept.
 */
#pragma once
// The leaderboard server's protocol in a real HTTP server on a free loopback port, kept in memory:
// sessions, names, scores with run ids, the top list, the own rank, 401 for a bad token, 422 for a
// score no run reaches. It can go down and come back, answer slowly, forget its tokens, or let a test
// answer requests itself (a portal, a proxy, a broken server), so the client is seen against each.
#include "online/LeaderboardWire.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sl::test {

// The two board routes spell this name out in their paths, so a change here has to be made there
// as well.
inline constexpr const char* kBoard = "LiveLeader";
inline constexpr int64_t kImpossibleScore = 100000; // the fixture refuses runs this long with 422
// A name the rule takes and the fixture refuses, so the client is seen passing the server's words on.
inline constexpr const char* kNameTheServerRefuses = "refused by the server";

// The server's protocol, kept in memory. Every handler takes the one lock.
class ProtocolServer {
  public:
    struct Player {
        int64_t id;
        std::string name;
    };
    // The reached value is the number of counted runs at the moment the best was set, not a time.
    // It grows with each counted run, so no two bests share one and it settles equal scores.
    struct Best {
        int64_t score, reached;
    };

    // Answers a request itself when it returns true; the protocol never sees that request.
    using Intercept = std::function<bool(const httplib::Request&, httplib::Response&)>;

    ProtocolServer() { Start(0); }
    ~ProtocolServer() { Stop(); }

    // Keeps its value after Stop. To come back at the same address, pass this port to Start;
    // Start(0) may pick another.
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Listens on `port` (0: a free one) until Stop.
    void Start(int port) {
        // A httplib server is built afresh for each start. Call Stop first when one is running,
        // since assigning over a joinable std::thread ends the process.
        server_ = std::make_unique<httplib::Server>();
        server_->set_tcp_nodelay(true);
        server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            Intercept f;
            {
                // The intercept is copied under the lock and called outside it, so a slow one
                // holds up neither SetIntercept nor other requests. Each request runs its own
                // copy, and several may run at once: state that must last between calls has to be
                // captured by reference or pointer.
                std::lock_guard<std::mutex> l(interceptMutex_);
                f = intercept_;
            }
            if (!f || !f(req, res)) return httplib::Server::HandlerResponse::Unhandled;
            ++intercepted_;
            return httplib::Server::HandlerResponse::Handled;
        });
        Routes(*server_);
        // Binding happens before the thread starts, so the port is known when Start returns.
        port_ = port ? (server_->bind_to_port("127.0.0.1", port) ? port : -1)
                     : server_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // Returning only once the listen loop runs lets the first request find the server up, and
        // lets a Stop straight after Start act on a running server.
        while (!server_->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Stop() {
        // Makes a second call harmless, as when a test has stopped the server and the destructor
        // follows.
        if (!server_) return;
        server_->stop();
        // The thread uses server_ inside its listen call, so it must have ended before the object
        // is destroyed.
        thread_.join();
        server_.reset();
    }
    // Score requests are held this long before their answer (after being counted).
    std::atomic<int> slowScoresMs{0};

    // An empty function turns interception off. Requests that already took their copy still finish
    // with the old one.
    void SetIntercept(Intercept f) {
        std::lock_guard<std::mutex> l(interceptMutex_);
        intercept_ = std::move(f);
    }
    int intercepted() const { return intercepted_.load(); }

    // Players, secrets and bests stay, so an old token now gets 401 while a new session with the
    // same secret leads back to the same player id. The session counter also stays, so new tokens
    // differ from the forgotten ones.
    void ForgetTokens() {
        std::lock_guard<std::mutex> l(m_);
        tokens_.clear();
    }
    int sessions() {
        std::lock_guard<std::mutex> l(m_);
        return sessions_;
    }
    // Counts top list and own rank requests that reach their handlers, including those answered
    // with 401 or 404.
    int reads() {
        std::lock_guard<std::mutex> l(m_);
        return reads_;
    }
    // Refused and repeated scores count here too, while countedRuns holds distinct runs only; the
    // difference shows a client's retries and refusals.
    int scoreRequests() {
        std::lock_guard<std::mutex> l(m_);
        return scoreRequests_;
    }
    int countedRuns() {
        std::lock_guard<std::mutex> l(m_);
        return int(runs_.size());
    }
    std::optional<int64_t> BestOf(int64_t player) {
        std::lock_guard<std::mutex> l(m_);
        auto it = best_.find(player);
        if (it == best_.end()) return std::nullopt;
        return it->second.score;
    }
    // One entry per accepted session request, in order and with repeats, so a test can see whether
    // a client kept its secret.
    std::vector<std::string> secrets() {
        std::lock_guard<std::mutex> l(m_);
        return secrets_;
    }

  private:
    using Json = nlohmann::json;
    static void Send(httplib::Response& res, int status, const Json& body) {
        res.status = status;
        res.set_content(body.dump(), "application/json");
    }
    // The caller must hold m_. A missing header, another scheme and an unknown token all give
    // nullptr; the 7 is the length of "Bearer " with its space.
    const Player* Bearer(const httplib::Request& req) {
        std::string h = req.get_header_value("Authorization");
        if (h.rfind("Bearer ", 0) != 0) return nullptr;
        auto it = tokens_.find(h.substr(7));
        return it == tokens_.end() ? nullptr : &players_[it->second];
    }
    // The caller must hold m_ and the player must have a best, because indexing would otherwise
    // add an empty one. The rank is one plus the number of better entries: bests of 50, 50 and 40
    // rank 1, 2 and 3, the earlier 50 first.
    int32_t RankOf(int64_t player) {
        const Best& mine = best_[player];
        int32_t rank = 1;
        for (auto& [p, b] : best_)
            if (b.score > mine.score || (b.score == mine.score && b.reached < mine.reached)) ++rank;
        return rank;
    }

    void Routes(httplib::Server& s) {
        s.Get("/health", [](const httplib::Request&, httplib::Response& res) {
            Send(res, 200, {{"ok", true}});
        });
        s.Post("/v1/session", [this](const httplib::Request& req, httplib::Response& res) {
            // With exceptions turned off, malformed JSON yields a discarded value that is not an
            // object, so it ends in the 400 below.
            Json j = Json::parse(req.body, nullptr, false);
            if (!j.is_object() || !j.contains("deviceSecret") || !j["deviceSecret"].is_string())
                return Send(res, 400, {{"error", "deviceSecret missing"}});
            std::lock_guard<std::mutex> l(m_);
            std::string secret = j["deviceSecret"];
            secrets_.push_back(secret);
            // A known secret keeps its id and the number offered here is dropped. Entries are not
            // removed, so size plus one is unused: the first secret gets 1, the second 2.
            auto [it, made] = bySecret_.emplace(secret, int64_t(bySecret_.size() + 1));
            if (made) players_[it->second] = {it->second, ""};
            std::string token = "token-" + std::to_string(++sessions_);
            tokens_[token] = it->second;
            Send(res, 200, {{"playerId", it->second}, {"token", token}, {"expiresAt", 4102444800}});
        });
        s.Post("/v1/name", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> l(m_);
            const Player* p = Bearer(req);
            if (!p) return Send(res, 401, {{"error", "bad token"}});
            Json j = Json::parse(req.body, nullptr, false);
            if (!j.is_object() || !j.contains("name") || !j["name"].is_string() ||
                !ValidPlayerName(j["name"].get<std::string>()) ||
                j["name"].get<std::string>().starts_with(kNameTheServerRefuses))
                return Send(res, 400, {{"error", "bad name"}});
            players_[p->id].name = j["name"];
            Send(res, 200, {{"playerId", p->id}, {"name", j["name"]}});
        });
        s.Post("/v1/scores", [this](const httplib::Request& req, httplib::Response& res) {
            Json answer;
            int status = 200;
            {
                // This scope ends before the delay below, so a held score answer does not block
                // other requests or the counters.
                std::lock_guard<std::mutex> l(m_);
                ++scoreRequests_;
                const Player* p = Bearer(req);
                Json j = Json::parse(req.body, nullptr, false);
                if (!p) {
                    status = 401, answer = {{"error", "bad token"}};
                } else if (!j.is_object() || !j.contains("score") || !j["score"].is_number_integer() ||
                           !j.contains("runId") || !j["runId"].is_string() ||
                           j.value("board", "") != kBoard) {
                    status = 400, answer = {{"error", "bad score"}};
                } else if (j["score"].get<int64_t>() >= kImpossibleScore) {
                    status = 422, answer = {{"error", "no run can reach that score"}};
                } else {
                    int64_t score = j["score"];
                    // The key joins player id and run id, so two players may use the same run id.
                    // After run a with 50, run b with 30 is accepted and best stays 50; run a
                    // again with 80 is a duplicate and changes nothing.
                    bool duplicate =
                        !runs_.emplace(std::to_string(p->id) + "/" + j["runId"].get<std::string>()).second;
                    auto it = best_.find(p->id);
                    // An equal score does not replace the best, so the player keeps the earlier
                    // place in a tie.
                    if (!duplicate && (it == best_.end() || score > it->second.score))
                        best_[p->id] = {score, int64_t(runs_.size())};
                    answer = {{"accepted", !duplicate},
                              {"duplicate", duplicate},
                              {"best", best_[p->id].score},
                              {"rank", RankOf(p->id)}};
                }
            }
            if (int ms = slowScoresMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            Send(res, status, answer);
        });
        s.Get("/v1/boards/LiveLeader/top", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> l(m_);
            ++reads_;
            size_t count = req.has_param("count") ? std::stoul(req.get_param_value("count")) : 15;
            std::vector<std::pair<int64_t, Best>> order(best_.begin(), best_.end());
            std::sort(order.begin(), order.end(), [](auto& a, auto& b) {
                // Must order entries as RankOf does, or the top list and the own rank would
                // disagree.
                return a.second.score != b.second.score ? a.second.score > b.second.score
                                                        : a.second.reached < b.second.reached;
            });
            Json entries = Json::array();
            for (size_t i = 0; i < order.size() && i < count; ++i)
                entries.push_back({{"rank", i + 1},
                                   {"playerId", order[i].first},
                                   {"name", players_[order[i].first].name},
                                   {"score", order[i].second.score}});
            Send(res, 200, {{"entries", entries}});
        });
        s.Get("/v1/boards/LiveLeader/me", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> l(m_);
            ++reads_;
            const Player* p = Bearer(req);
            if (!p) return Send(res, 401, {{"error", "bad token"}});
            // Checked before RankOf, whose indexing would add a zero score for this player and
            // show it in the top list.
            if (!best_.count(p->id)) return Send(res, 404, {{"error", "no score"}});
            Send(res, 200, {{"rank", RankOf(p->id)}, {"score", best_[p->id].score}});
        });
    }

    std::mutex interceptMutex_;
    Intercept intercept_;
    std::atomic<int> intercepted_{0};
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex m_;
    std::map<std::string, int64_t> bySecret_;
    std::map<int64_t, Player> players_;
    std::map<std::string, int64_t> tokens_;
    std::map<int64_t, Best> best_;
    std::set<std::string> runs_;
    std::vector<std::string> secrets_;
    int sessions_ = 0, scoreRequests_ = 0, reads_ = 0;
};

} // namespace sl::test
