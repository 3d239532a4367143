#pragma once
// Real servers for the leaderboard's tests: a throw-away PostgreSQL cluster, the server on a thread
// on a free loopback port, and a JSON-speaking call through a real HTTP client.
#include "server/LeaderboardServer.h"
#include "support/TraceLog.h"

#include <atomic>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace sl::test {

// A fresh PostgreSQL cluster in a temporary folder, on a free loopback port, stopped and removed when
// destroyed. PostgreSQL refuses to run as root, so as root it runs as the `postgres` user.
class PostgresCluster {
  public:
    PostgresCluster();
    ~PostgresCluster();
    bool ok() const { return why_.empty(); }
    // Why the cluster could not be started, in words fit for a skip message.
    const std::string& why() const { return why_; }
    std::string url() const;
    // Sends `sig` to the cluster's postmaster and every process it started (SIGSTOP freezes the
    // database, SIGCONT thaws it).
    void Signal(int sig) const;

  private:
    std::string Run(const std::string& args) const;

    std::string bin_;
    std::string asUser_;
    std::string dir_;
    int port_ = 0;
    bool started_ = false;
    std::string why_;
};

// The server on its own thread, on a free port of 127.0.0.1, stopped and joined when destroyed.
class TestServer {
  public:
    TestServer(server::LeaderboardStore& store, server::ServerConfig config);
    ~TestServer();
    int port() const { return server_.port(); }
    std::unique_ptr<httplib::Client> Client() const;

  private:
    server::LeaderboardServer server_;
    std::thread thread_;
};

// snowline-leaderboard as its own process, its log in a file; killed if still running when destroyed.
class ServerProcess {
  public:
    // Starts the program with `args` plus --listen 127.0.0.1:0 and waits for it to say its port.
    ServerProcess(const std::vector<std::string>& args, const std::string& logFile);
    ~ServerProcess();
    // 0 when the program did not come up.
    int port() const { return port_; }
    void Signal(int sig);
    // The exit code, or 128 plus the signal that ended it.
    int Wait();
    std::string Log() const;
    std::unique_ptr<httplib::Client> Client() const;

  private:
    int pid_ = -1;
    int port_ = 0;
    std::string logFile_;
};

struct Answer {
    int status = 0;
    nlohmann::json body;
    std::string raw;
};

// Sends one request; an answer that is not JSON fails the calling test.
Answer Call(httplib::Client& client, const std::string& method, const std::string& path,
            const std::string& body = "", const std::string& token = "");

int FreeLoopbackPort();

// The two stores every server test runs on.
enum class Backend { Sqlite, Postgres };
// Points `db` at the store a test runs on: a SQLite file in `dir`, or a throw-away PostgreSQL cluster
// kept in `pg`. False, with the reason, when PostgreSQL cannot be started.
bool OpenTestDatabase(Backend backend, const TempDir& dir, std::unique_ptr<PostgresCluster>& pg,
                      std::string& db, std::string& why);

} // namespace sl::test
