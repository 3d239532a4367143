// snowline-leaderboard: the game's online leaderboard, on SQLite or PostgreSQL.
#include "server/LeaderboardStore.h"
#include "server/Secrets.h"
#include "server/ServerLog.h"
#include "server/ServerOptions.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

using namespace sl::server;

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
    std::unique_ptr<LeaderboardStore> store;
    try {
        store = LeaderboardStore::Open(options.db);
    } catch (const StoreError& e) {
        ServerLog::Warn("cannot open the store %s: %s", options.ShownDb().c_str(),
                        Secrets::Redact(e.what(), options.db).c_str());
        return 1;
    }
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
    return code;
}
