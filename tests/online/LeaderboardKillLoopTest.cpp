// The game killed with SIGKILL at random moments while the autopilot plays against the real leaderboard
// server, restarted each time on the same data folder: no run that reached the store is lost or counted
// twice on the server, and the gems and the best never go down.
#include "server/LeaderboardTestSupport.h"
#include "support/TraceLog.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sl::test {
namespace {

constexpr int kDefaultLives = 15;    // SNOWLINE_KILL_LIVES sets another count (a longer run by hand)
constexpr int kShortestLifeMs = 300; // wall time before a kill
constexpr int kLongestLifeMs = 1500;
constexpr int kDeliverWaitSeconds = 90; // the last life's bound to send everything kept (backoff)

struct Row {
    std::set<std::string> runs; // run ids waiting in the store or in the outbox
    long long gems = 0, best = 0;
};

// Rows of one query on a file, as text; empty when the file or the table is not there. Opened for
// writing, as the game's next start would: a killed commit's journal is rolled back first.
std::vector<std::string> Column(const std::string& file, const char* sql) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                if (const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                    out.push_back(t);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

long long Number(const std::string& file, const char* sql) {
    auto v = Column(file, sql);
    return v.empty() ? 0 : std::atoll(v[0].c_str());
}

Row Look(const std::string& data) {
    Row r;
    const std::string store = data + "/snowline.db";
    for (const std::string& key :
         Column(store, "SELECT substr(key, 14) FROM prefs WHERE key LIKE 'pendingScore.%'"))
        r.runs.insert(key);
    for (const std::string& id : Column(data + "/leaderboard.db", "SELECT run_id FROM outbox"))
        r.runs.insert(id);
    r.gems = Number(store, "SELECT value FROM prefs WHERE key='inGameCurrency'");
    r.best = Number(store, "SELECT value FROM prefs WHERE key='highScore'");
    return r;
}

pid_t StartGame(const std::string& data, int port, int seed, const std::string& log) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    const std::string seedText = std::to_string(seed);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execl(SNOWLINE_BINARY, SNOWLINE_BINARY, "--headless", "--scene", "PlayScene", "--autopilot",
              "--seconds", "36000", "--seed", seedText.c_str(), "--data-dir", data.c_str(), "--leaderboard",
              url.c_str(), "--mute", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

TEST(LeaderboardKillLoop, KillsAtRandomMomentsLoseNoRunAndCountNoneTwice) {
    int lives = kDefaultLives;
    if (const char* n = std::getenv("SNOWLINE_KILL_LIVES")) lives = std::max(1, std::atoi(n));
    TempDir dir;
    const std::string data = dir.str() + "/data";
    const std::string serverDb = dir.str() + "/board.db";
    // No request rate limits: a headless game ends runs far faster than a player, and this test is about
    // what survives a kill, not about the client's backoff.
    ServerProcess server({"--db", serverDb, "--rate-address", "0", "--rate-player", "0"},
                         dir.str() + "/server.log");
    ASSERT_GT(server.port(), 0) << server.Log();

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> lifeMs(kShortestLifeMs, kLongestLifeMs);
    std::set<std::string> seen; // every run id that ever waited in the store or the outbox
    Row before;
    int livesThatBooked = 0;
    for (int life = 0; life < lives; ++life) {
        pid_t pid = StartGame(data, server.port(), life + 1, dir.str() + "/game.log");
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(lifeMs(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "life " << life << " ended before the kill";
        Row now = Look(data);
        EXPECT_GE(now.gems, before.gems) << "life " << life;
        EXPECT_GE(now.best, before.best) << "life " << life;
        if (now.gems > before.gems || now.best > before.best) ++livesThatBooked;
        seen.insert(now.runs.begin(), now.runs.end());
        before = now;
    }

    // One last life, ended by SIGTERM once nothing waits any more.
    pid_t pid = StartGame(data, server.port(), lives + 1, dir.str() + "/game.log");
    ASSERT_GT(pid, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kDeliverWaitSeconds);
    bool delivered = false;
    while (!delivered && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const Row now = Look(data);
        delivered =
            std::none_of(seen.begin(), seen.end(), [&](const std::string& id) { return now.runs.count(id); });
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);

    const long long onServer = Number(serverDb, "SELECT COUNT(*) FROM runs");
    const long long distinct = Number(serverDb, "SELECT COUNT(DISTINCT run_id) FROM runs");
    EXPECT_EQ(onServer, distinct) << "a run counted twice";
    // Every score that waited was answered for good: taken once, or refused by the server's rules (a
    // headless game plays faster than the clock, so the server finds many of its runs too far to be real).
    EXPECT_TRUE(delivered) << "scores still wait in the data folder";
    for (const std::string& id : seen)
        EXPECT_LE(Number(serverDb, ("SELECT COUNT(*) FROM runs WHERE run_id='" + id + "'").c_str()), 1);
    const Row after = Look(data);
    EXPECT_GE(after.gems, before.gems);
    EXPECT_GE(after.best, before.best);
    RecordProperty("lives", lives);
    RecordProperty("runs", int(onServer));
    std::printf("kill loop: %d kills, %d lives stored a run end, %lld runs on the server, %zu seen waiting\n",
                lives, livesThatBooked, onServer, seen.size());
}

} // namespace
} // namespace sl::test
