// What keeps the server answering when clients or its surroundings misbehave: limits held while a
// request is read, idle and half-sent connections that cost no one else, a cap on open connections,
// a frozen database answered with a quick 503, and a log nobody reads.
#include "server/LeaderboardTestSupport.h"
#include "server/ServerLog.h"
#include "support/RunProcess.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sl::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Far past the server's own limits, so a raw client never waits forever on a broken server.
constexpr int rawTimeoutSeconds = 5;
// The flood below sends and counts in this unit, so its 64 MiB a round is at most 1024 sends.
constexpr size_t chunkBytes = 64 * 1024;

// A blocking TCP connection to the server, with send and receive timeouts; -1 when it fails.
int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{rawTimeoutSeconds, 0};
    // Set before connect, because on Linux the send timeout bounds connect as well.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A send may take only part of the data, so the sent bytes are cut from the front until nothing is
// left. False means an error or a timeout, with part of the data perhaps already sent.
// MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would end
// the whole test program.
bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Everything the server sends until it closes the connection (or the timeout).
std::string ReadToClose(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        // Zero is the server's close, negative an error or the timeout. Both end the loop alike,
        // so a caller that must tell them apart has to look at errno.
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// The prefix is 9 characters long, so "HTTP/1.1 413 ..." is read from "413". An empty or foreign
// answer gives 0, which no test expects.
int StatusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// Resident memory of the test process, which is also the server's, since TestServer runs it on a
// thread here. The number follows the 6 characters of "VmRSS:" and is in KiB; 0 means the line was
// not found.
long RssKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// One piece of a chunked body: its size in hex, the data, and a line end after each. Chunk(4096)
// starts with "1000". No closing zero-size chunk is added, so a body made of these alone has no
// end.
std::string Chunk(size_t bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes);
    return size + std::string(bytes, 'x') + "\r\n";
}

// The tests connect from the one loopback address, so a rate per address would count all their
// connections together. Each test starts from this and sets only what it is about.
server::ServerConfig Unlimited() {
    server::ServerConfig config;
    config.api.addressPerSecond = 0;
    config.api.playerPerSecond = 0;
    return config;
}

// The newline before the name and the space after it make only a whole name at the start of a line
// match, not a "# HELP" line or a longer name. The 2 skips those two characters to reach the
// value. No answer or no such line gives -1, which fails the callers' lower bounds.
double Metric(httplib::Client& client, const std::string& name) {
    auto scraped = client.Get("/metrics");
    if (!scraped) return -1;
    size_t at = scraped->body.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::atof(scraped->body.c_str() + at + name.size() + 2);
}

TEST(LeaderboardResilience, OversizedBodiesAndHeadersAreRefusedWhileTheyAreRead) {
    server::ServerLog::SetQuiet(true);
    TempDir dir;
    auto store = server::LeaderboardStore::Open(dir.str() + "/lb.db");
    TestServer server(*store, Unlimited());

    const std::string session = "POST /v1/session HTTP/1.1\r\nHost: t\r\n";
    std::string manyHeaders;
    for (int i = 0; i < 100; ++i)
        manyHeaders += "X-Filler-" + std::to_string(i) + ": a\r\n";
    // Four chunks make 16384 bytes of body and the closing chunk is left out, so the 413 has to
    // come while the body is still unfinished.
    std::string chunked = session + "Transfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 4; ++i)
        chunked += Chunk(4096);
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    // The second case declares 100000 bytes and sends none, so it must be refused on its header
    // alone. The last two are complete requests, one with many short lines and one with a single
    // long line, so that each limit is tried by itself.
    const Case cases[] = {
        {"a chunked body past the limit", chunked, 413},
        {"a declared length past the limit", session + "Content-Length: 100000\r\n\r\n", 413},
        {"too many header lines", "GET /health HTTP/1.1\r\nHost: t\r\n" + manyHeaders + "\r\n", 431},
        {"one header line too long",
         "GET /health HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(16384, 'a') + "\r\n\r\n", 431},
    };
    for (const Case& c : cases) {
        int fd = Connect(server.port());
        ASSERT_GE(fd, 0);
        // The result is left unchecked because the server may answer and close before it has taken
        // every byte; the answer decides the case.
        SendAll(fd, c.request);
        std::string answer = ReadToClose(fd);
        close(fd);
        EXPECT_EQ(StatusOf(answer), c.status) << c.what << ": " << answer.substr(0, 200);
        // The body starts 4 characters after the blank line is found. Without a blank line, npos +
        // 4 wraps round to 3, and the min keeps the start inside a shorter answer, so substr does
        // not throw. The parse is told not to throw either: bad JSON gives a value that is no
        // object, and the check below stops before it looks up "error".
        json body =
            json::parse(answer.substr(std::min(answer.size(), answer.find("\r\n\r\n") + 4)), nullptr, false);
        EXPECT_TRUE(body.is_object() && body["error"].is_string()) << c.what << ": " << answer;
    }

    // Endless bodies and headers: the server stops reading at its limit, so memory stays flat
    // however much a client sends.
    const long before = RssKiB();
    const std::string chunk = Chunk(chunkBytes);
    const std::string header = "X-Filler: " + std::string(chunkBytes - 16, 'h') + "\r\n";
    // The eight rounds offer up to 512 MiB in all, half as chunked bodies and half as header
    // lines.
    constexpr size_t floodBytes = 64u << 20;
    for (int round = 0; round < 8; ++round) {
        int fd = Connect(server.port());
        ASSERT_GE(fd, 0);
        const bool body = round % 2 == 0;
        SendAll(fd, body ? session + "Transfer-Encoding: chunked\r\n\r\n"
                         : "GET /health HTTP/1.1\r\nHost: t\r\n");
        // The sending is done in the condition, so the loop needs no body. It ends at the first
        // failed send, which is what a client sees once the server has closed, or after 64 MiB.
        for (size_t sent = 0; sent < floodBytes && SendAll(fd, body ? chunk : header); sent += chunkBytes) {
        }
        close(fd);
    }
    EXPECT_EQ(Call(*server.Client(), "GET", "/health").status, 200);
    // The bound is 32 MiB, half of what a single round offers, so a server that kept even one
    // flood in memory would go past it.
    const long grownKiB = RssKiB() - before;
    EXPECT_LT(grownKiB, 32 * 1024) << "memory grew with what clients sent past the limits";
    store->Close();
}

TEST(LeaderboardResilience, IdleAndHalfSentConnectionsDoNotHoldANormalClient) {
    server::ServerLog::SetQuiet(true);
    TempDir dir;
    auto store = server::LeaderboardStore::Open(dir.str() + "/lb.db");
    TestServer server(*store, Unlimited());
    // Both ends of each connection live in this process, so 2064 held connections take about 4128
    // descriptors. If the open-file limit is too low, Connect gives -1 and the check below reports
    // it.
    std::vector<int> held;
    for (int i = 0; i < 2000; ++i)
        held.push_back(Connect(server.port()));
    // Odd ones stop inside the body, 16 bytes into the declared 200; even ones stop inside a
    // header line. That leaves the server waiting at both stages of reading a request.
    for (int i = 0; i < 64; ++i) {
        int fd = Connect(server.port());
        SendAll(fd,
                i % 2
                    ? "POST /v1/session HTTP/1.1\r\nHost: t\r\nContent-Length: 200\r\n\r\n{\"deviceSecret\":"
                    : "GET /health HTTP/1.1\r\nHost: t\r\nX-Half");
        held.push_back(fd);
    }
    for (int fd : held)
        EXPECT_GE(fd, 0);

    // The client gives up after 5 s; the thread-per-connection server left it waiting far longer.
    httplib::Client client("127.0.0.1", server.port());
    client.set_connection_timeout(rawTimeoutSeconds);
    client.set_read_timeout(rawTimeoutSeconds);
    EXPECT_EQ(Call(client, "GET", "/health").status, 200);
    EXPECT_EQ(
        Call(client, "POST", "/v1/session", json{{"deviceSecret", "idle-test-device-01"}}.dump()).status,
        200);
    EXPECT_EQ(Call(client, "GET", "/v1/boards/Ridge/top").status, 200);
    for (int fd : held)
        if (fd >= 0) close(fd);
    store->Close();
}

TEST(LeaderboardResilience, SilentConnectionsToTheHttpsPortDoNotDelayATlsClient) {
    server::ServerLog::SetQuiet(true);
    TempDir dir;
    const std::string cert = dir.str() + "/cert.pem", key = dir.str() + "/key.pem";
    ProcessResult made =
        RunCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                   "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                   key + " -out " + cert);
    ASSERT_EQ(made.code, 0) << made.output;
    auto store = server::LeaderboardStore::Open(dir.str() + "/lb.db");
    server::ServerConfig config = Unlimited();
    config.tlsCert = cert;
    config.tlsKey = key;
    TestServer server(*store, config);
    // These connect but send no TLS greeting. A server that did its handshakes one after another
    // while accepting would wait on the first of them.
    std::vector<int> silent;
    for (int i = 0; i < 64; ++i)
        silent.push_back(Connect(server.port()));

    httplib::SSLClient tls("127.0.0.1", server.port());
    // The certificate signed itself, so it also serves as the authority the client checks it
    // against.
    tls.set_ca_cert_path(cert.c_str());
    tls.enable_server_certificate_verification(true);
    tls.set_connection_timeout(rawTimeoutSeconds);
    tls.set_read_timeout(rawTimeoutSeconds);
    auto health = tls.Get("/health");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);
    for (int fd : silent)
        if (fd >= 0) close(fd);
    store->Close();
}

TEST(LeaderboardResilience, IdleHalfSentAndSilentTlsConnectionsAreClosedAfterTheirDeadlines) {
    server::ServerLog::SetQuiet(true);
    TempDir dir;
    const std::string cert = dir.str() + "/cert.pem", key = dir.str() + "/key.pem";
    ProcessResult made =
        RunCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                   "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                   key + " -out " + cert);
    ASSERT_EQ(made.code, 0) << made.output;
    auto store = server::LeaderboardStore::Open(dir.str() + "/lb.db");
    // Short, so the test does not wait long; the receive timeout (5 s) tells a close from a hang.
    server::ServerConfig config = Unlimited();
    // Each deadline has its own connection below: the half-sent request, the idle one after its
    // answer, and the silent one on the TLS port.
    config.requestDeadline = 300ms;
    config.keepAliveIdle = 200ms;
    config.tlsHandshakeDeadline = 300ms;
    // TestServer takes the config by value, so this server stays on plain HTTP although the
    // certificate is added to the same config next.
    TestServer plain(*store, config);
    config.tlsCert = cert;
    config.tlsKey = key;
    TestServer tls(*store, config);

    // Reads until the connection ends and judges by the errno that is left. A close makes recv
    // return 0 and leaves errno as it was, a reset sets ECONNRESET, and both count as closed; only
    // the 5 s timeout sets EAGAIN. Since success does not clear errno, the caller must zero it
    // first. The descriptor is closed here too.
    auto closedByServer = [](int fd) {
        ReadToClose(fd);
        const bool closed = errno != EAGAIN && errno != EWOULDBLOCK;
        close(fd);
        return closed;
    };
    int idle = Connect(plain.port());
    // A complete request, so that the server answers it and then keeps the connection open with
    // nothing to do.
    ASSERT_TRUE(SendAll(idle, "GET /health HTTP/1.1\r\nHost: t\r\n\r\n"));
    errno = 0;
    EXPECT_TRUE(closedByServer(idle)) << "an idle keep-alive connection stayed open";
    int half = Connect(plain.port());
    // One byte of the declared 100 is sent, so the request cannot be finished.
    ASSERT_TRUE(SendAll(half, "POST /v1/session HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n{"));
    errno = 0;
    EXPECT_TRUE(closedByServer(half)) << "a half-sent request held its connection";
    int silent = Connect(tls.port());
    errno = 0;
    EXPECT_TRUE(closedByServer(silent)) << "a TLS connection that never shook hands stayed open";
    store->Close();
}

TEST(LeaderboardResilience, ConnectionsBeyondTheCapAreClosedAtOnceAndTheOthersAreServed) {
    server::ServerLog::SetQuiet(true);
    TempDir dir;
    auto store = server::LeaderboardStore::Open(dir.str() + "/lb.db");
    server::ServerConfig config = Unlimited();
    config.maxConnections = 8;
    TestServer server(*store, config);
    std::vector<int> held;
    // Fills the cap exactly, so the next connection is the first one past it.
    for (size_t i = 0; i < config.maxConnections; ++i)
        held.push_back(Connect(server.port()));
    // The connect still succeeds, since the kernel completes it before the server decides
    // anything. The refusal only shows on the first read, as an end of stream or a reset; a
    // timeout there means the connection was kept.
    int extra = Connect(server.port());
    ASSERT_GE(extra, 0);
    char byte = 0;
    errno = 0;
    ssize_t got = recv(extra, &byte, 1, 0);
    EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET))
        << "the connection past the cap was not closed (recv " << got << ", " << std::strerror(errno) << ")";
    close(extra);
    for (int fd : held)
        close(fd);

    // Once the held ones are gone (the server notices at its own pace) a client is served again.
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(rawTimeoutSeconds);
    int status = 0;
    // A try that gets no answer counts as status 0 and is repeated, with up to 250 pauses of 20
    // ms, or 5 s of waiting.
    for (int attempt = 0; attempt < 250 && status != 200; ++attempt) {
        auto r = client.Get("/health");
        status = r ? r->status : 0;
        if (status != 200) std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(status, 200);
    // At least 1 for the extra connection. The tries above may have added more, so the exact
    // number is left open.
    EXPECT_GE(Metric(client, "snowline_connections_refused_total"), 1);
    store->Close();
}

TEST(LeaderboardResilience, AFrozenDatabaseGetsA503InTimeAndHealthSaysSoUntilItThaws) {
    server::ServerLog::SetQuiet(true);
    PostgresCluster pg;
    if (!pg.ok()) GTEST_SKIP() << pg.why();
    auto store = server::LeaderboardStore::Open(pg.url());
    TestServer server(*store, Unlimited());
    auto client = server.Client();
    Answer session =
        Call(*client, "POST", "/v1/session", json{{"deviceSecret", "frozen-db-device-01"}}.dump());
    ASSERT_EQ(session.status, 200) << session.raw;
    // Fetched before the freeze, because a session cannot be started during it; the scores sent
    // later need this token.
    const std::string token = session.body["token"];
    auto score = [&](const std::string& runId) {
        return Call(*client, "POST", "/v1/scores",
                    json{{"board", "Ridge"}, {"score", 30}, {"runId", runId}}.dump(), token);
    };
    ASSERT_EQ(score("run-before-freeze").status, 200);

    // Thawed whatever happens, or the cluster could not be stopped.
    struct Thaw {
        // Declared after the cluster, so it is destroyed first, on a failed assertion too, and the
        // processes run again before pg_ctl asks them to stop. A second SIGCONT to a running
        // process does nothing.
        const PostgresCluster& pg;
        ~Thaw() { pg.Signal(SIGCONT); }
    } thaw{pg};
    pg.Signal(SIGSTOP);
    // A bound far above the server's deadline, only to tell a quick 503 from a hang.
    constexpr auto answeredWithin = 5s;
    for (const char* what : {"health", "score", "top", "session"}) {
        const auto start = std::chrono::steady_clock::now();
        // `what` is turned into a string for each comparison, as comparing two char pointers would
        // compare addresses and not text.
        Answer a = what == std::string("health")  ? Call(*client, "GET", "/health")
                   : what == std::string("score") ? score("run-during-freeze")
                   : what == std::string("top")   ? Call(*client, "GET", "/v1/boards/Ridge/top")
                                                  : Call(*client, "POST", "/v1/session",
                                                         json{{"deviceSecret", "frozen-db-device-02"}}.dump());
        EXPECT_EQ(a.status, 503) << what << ": " << a.raw;
        EXPECT_TRUE(a.body.is_object() && a.body["error"].is_string()) << what << ": " << a.raw;
        EXPECT_LT(std::chrono::steady_clock::now() - start, answeredWithin) << what;
    }
    EXPECT_EQ(Call(*client, "GET", "/health").body["ok"], false);

    pg.Signal(SIGCONT);
    int health = 0;
    // Recovery gets up to 150 pauses of 100 ms, 15 s, besides the time the calls themselves take.
    for (int attempt = 0; attempt < 150 && health != 200; ++attempt) {
        health = Call(*client, "GET", "/health").status;
        if (health != 200) std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(health, 200) << "the server did not recover once the database thawed";
    EXPECT_EQ(score("run-after-thaw").status, 200);
    Answer top = Call(*client, "GET", "/v1/boards/Ridge/top");
    EXPECT_EQ(top.status, 200);
    // The scores all came from one player, so the board must show one entry and not one for each
    // run.
    EXPECT_EQ(top.body["entries"].size(), 1u) << top.raw;
}

// A lock held by another client stands for a stuck query: the statement timeout cancels the query,
// and once every pooled connection is stuck, the next call stops waiting for one at the pool wait.
TEST(LeaderboardResilience, AStuckQueryEndsAtTheStatementTimeoutAndTheNextCallAtThePoolWait) {
    server::ServerLog::SetQuiet(true);
    PostgresCluster pg;
    if (!pg.ok()) GTEST_SKIP() << pg.why();
    // Must equal the number of connections the store's pool holds. Were the pool smaller, the
    // count of waiting queries would not reach 16; were it larger, the extra call would find a
    // free connection and get stuck like the others.
    constexpr int poolConnections = 16;
    server::StoreSettings settings;
    settings.statementTimeout = 250ms;
    auto store = server::LeaderboardStore::Open(pg.url(), settings);
    auto started = store->StartSession("stuck-query-secret", "stuck-query-token", 1, 1LL << 50, true);
    ASSERT_TRUE(started);
    // Gives the player a standing, so that the calls let go at the end have something to return
    // and are counted.
    store->SubmitScore({"Ridge", started->playerId, "run-stuck-query", 10, 2});

    // A connection outside the store's pool, so holding the lock uses up none of the pool's
    // connections.
    PGconn* locker = PQconnectdb(pg.url().c_str());
    ASSERT_EQ(PQstatus(locker), CONNECTION_OK) << PQerrorMessage(locker);
    // With several statements in one string, PQexec returns the result of the last, so the value
    // is the first field of that one. It is copied before PQclear frees the result. An error fails
    // the test and gives an empty string.
    auto exec = [&](const char* sql) {
        PGresult* r = PQexec(locker, sql);
        std::string value = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
        EXPECT_NE(PQresultStatus(r), PGRES_FATAL_ERROR) << sql << ": " << PQerrorMessage(locker);
        PQclear(r);
        return value;
    };
    // This lock mode conflicts even with a plain SELECT. It lasts until the transaction ends, so
    // it stays held between the calls of exec.
    exec("BEGIN; LOCK TABLE scores IN ACCESS EXCLUSIVE MODE");
    try {
        store->StandingOf("Ridge", started->playerId);
        ADD_FAILURE() << "a query behind the lock was answered";
    } catch (const server::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("statement timeout"), std::string::npos) << e.what();
    }
    exec("ROLLBACK");

    // The limits change places: a stuck query may now last 60 s, longer than this part needs,
    // while waiting for a connection ends after 200 ms. Settings are handed over on opening, so
    // the store is closed and opened again, with the lock released.
    settings.statementTimeout = 60s;
    settings.connectionWait = 200ms;
    store->Close();
    store = server::LeaderboardStore::Open(pg.url(), settings);
    exec("BEGIN; LOCK TABLE scores IN ACCESS EXCLUSIVE MODE");
    std::vector<std::thread> stuck;
    std::atomic<int> answered{0};
    for (int i = 0; i < poolConnections; ++i)
        stuck.emplace_back([&] {
            try {
                if (store->StandingOf("Ridge", started->playerId)) ++answered;
            } catch (const server::StoreError& e) {
                ADD_FAILURE() << "a stuck call failed: " << e.what();
            }
        });
    // Read in the locker's transaction, the activity is read anew each time only once cleared.
    int waiting = 0;
    // All 16 queries must be waiting on the lock before the seventeenth call, or it might get a
    // connection itself. The pauses add up to 5 s at most, well within the 60 s statement timeout.
    for (int attempt = 0; attempt < 500 && waiting < poolConnections; ++attempt) {
        waiting = std::atoi(exec("SELECT pg_stat_clear_snapshot(); SELECT COUNT(*) FROM pg_stat_activity "
                                 "WHERE wait_event_type = 'Lock'")
                                .c_str());
        if (waiting < poolConnections) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(waiting, poolConnections) << "the pool's connections did not all reach the lock";
    try {
        store->StandingOf("Ridge", started->playerId);
        ADD_FAILURE() << "a call past the pool's connections was answered while they were stuck";
    } catch (const server::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("no PostgreSQL connection came free"), std::string::npos)
            << e.what();
    }
    // The lock must go before the joins, or the threads would stay blocked until their statements
    // timed out.
    exec("ROLLBACK");
    for (std::thread& t : stuck)
        t.join();
    EXPECT_EQ(answered.load(), poolConnections) << "the stuck calls are answered once the lock is gone";
    PQfinish(locker);
    store->Close();
}

TEST(LeaderboardResilience, ALogNobodyReadsDoesNotStopRequests) {
    TempDir dir;
    int log[2];
    // Close-on-exec drops both pipe ends in the child when the server starts. The copy that dup2
    // puts on stderr does not carry the flag, so the log still reaches the pipe.
    ASSERT_EQ(pipe2(log, O_CLOEXEC), 0);
    const std::string db = dir.str() + "/lb.db";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(log[1], STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(SNOWLINE_LEADERBOARD_BINARY, SNOWLINE_LEADERBOARD_BINARY, "--listen", "127.0.0.1:0", "--db",
              db.c_str(), "--rate-address", "0", "--rate-player", "0", static_cast<char*>(nullptr));
        // Reached only when execl failed. It ends the child at once, so a second copy of the test
        // program does not run on.
        _exit(127);
    }
    // With the parent's write end open, a server that died early would leave the read below
    // waiting forever instead of returning 0.
    close(log[1]);
    // Reads only until the server says its port; after that nobody reads the pipe.
    std::string said;
    int port = 0;
    const std::string marker = "listening on http://127.0.0.1:";
    char buffer[256];
    // The port is taken only once its line has ended, since a read may stop in the middle of a
    // number and "41234" could be seen as "412".
    while (port == 0) {
        ssize_t n = read(log[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<size_t>(n));
        size_t at = said.find(marker);
        if (at != std::string::npos && said.find('\n', at) != std::string::npos)
            port = std::atoi(said.c_str() + at + marker.size());
    }
    ASSERT_GT(port, 0) << said;

    // A pipe holds 64 KiB, a few hundred request lines, and the queue a few thousand; far more
    // requests than both.
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(rawTimeoutSeconds);
    client.set_keep_alive(true);
    int answered = 0;
    constexpr int requests = 8000;
    for (int i = 0; i < requests; ++i) {
        auto r = client.Get("/health");
        if (!r || r->status != 200) break;
        ++answered;
    }
    EXPECT_EQ(answered, requests);
    // Shows that the log really was overrun; without lost lines the answered requests would prove
    // nothing.
    EXPECT_GT(Metric(client, "snowline_log_lines_dropped_total"), 0);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The read end stays open until the server is gone. Closed earlier, it would make the server's
    // writes fail at once, where the test wants a full pipe.
    close(log[0]);
}

} // namespace
} // namespace sl::test
