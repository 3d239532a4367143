// snowline-leaderboard: the game's online leaderboard, on SQLite or PostgreSQL.
#include "engine/platform/DataFolder.h"
#include "server/LeaderboardStore.h"
#include "server/Secrets.h"
#include "server/ServerLog.h"
#include "server/ServerOptions.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

using namespace sl::server;

namespace {

// File descriptors kept back from connections: the store's, the log's, the listening socket.
constexpr rlim_t reservedDescriptors = 64;
// How long the exit waits for the last log lines when nobody reads standard error.
constexpr int logFlushMs = 2000;

// Idle connections cost a file descriptor each: take all the system allows, and open no more
// connections than there are descriptors for.
void FitConnectionsToDescriptors(ServerConfig& config) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur <= reservedDescriptors) return;
    if (config.maxConnections > limit.rlim_cur - reservedDescriptors) {
        config.maxConnections = limit.rlim_cur - reservedDescriptors;
        ServerLog::Info("at most %zu connections at once (the file descriptor limit)", config.maxConnections);
    }
}

} // namespace

int main(int argc, char** argv) {
    ServerOptions options = ServerOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.error.empty()) {
        std::fprintf(stderr, "snowline-leaderboard: %s (see --help)\n", options.error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(ServerOptions::Usage(), stdout);
        return 0;
    }
    if (options.checkConfig) {
        std::string note;
        std::string problem = options.CheckResources(&note);
        if (!problem.empty()) {
            std::fprintf(stderr, "snowline-leaderboard: %s\n", problem.c_str());
            return 2;
        }
        std::puts("config OK");
        if (!note.empty()) std::printf("snowline-leaderboard: %s\n", note.c_str());
        return 0;
    }

    // The signals are blocked before any thread starts, so only the watcher below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (!options.configFile.empty()) ServerLog::Info("settings from %s", options.configFile.c_str());
    // The game's data (its course) for the replays that check runs, found as the game finds it.
    {
        std::string why;
        std::string data = sl::DataFolder::Find(sl::DataFolder::ExecutablePath(), why);
        if (data.empty()) {
            // Replayed on another course, every honest run would be refused: runs are held to the
            // clock's rule instead until the data is installed.
            ServerLog::Warn("the game's data folder is not found, so runs are not replayed: %s", why.c_str());
            options.config.api.replays = false;
        } else {
            sl::DataFolder::Use(data);
        }
    }
    std::unique_ptr<LeaderboardStore> store;
    try {
        store = LeaderboardStore::Open(options.db, options.store);
    } catch (const StoreError& e) {
        ServerLog::Warn("cannot open the store %s: %s", options.ShownDb().c_str(),
                        Secrets::Redact(e.what(), options.db).c_str());
        return 1;
    }
    FitConnectionsToDescriptors(options.config);
    int code = 0;
    {
        LeaderboardServer server(*store, options.config);
        if (server.Bind()) {
            std::thread watcher([&] {
                int sig = 0;
                sigwait(&stopSignals, &sig);
                ServerLog::Info("%s: answering the requests in flight, then stopping",
                                sig == SIGTERM ? "SIGTERM" : "SIGINT");
                server.Stop();
            });
            server.Run();
            // Wakes the watcher when the server ended on its own; harmless once it has returned.
            pthread_kill(watcher.native_handle(), SIGTERM);
            watcher.join();
        } else {
            code = 1;
        }
    }
    store->Close();
    ServerLog::Info("stopped; the store is closed");
    ServerLog::Flush(logFlushMs);
    return code;
}
