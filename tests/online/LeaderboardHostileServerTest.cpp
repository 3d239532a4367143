// The game's HTTP leaderboard client against servers that break the protocol or HTTP itself: wrong
// types and numbers past any run, names no board can show, answers that never end (in their headers
// or their body, chunked or not), a byte at a time, and every answer a portal, a proxy or a failing
// server gives in place of the server's. Each case is a real server on a free loopback port: the
// protocol fixture answering one path itself, or a raw TCP server writing the bytes of the case. The
// game must get a failed request with the reason, in bounded time and memory, and keep every score
// the server has not answered for good.
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "online/AnswerWait.h"
#include "online/HttpLeaderboard.h"
#include "online/LeaderBoard.h"
#include "online/LeaderboardReply.h"
#include "online/ProtocolServer.h"
#include "online/RawServer.h"
#include "online/ScoreOutbox.h"
#include "server/LeaderboardTestSupport.h"
#include "support/RunProcess.h"
#include "support/TestEngine.h"
#include "support/TraceLog.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <tuple>

namespace sl::test {
namespace {

using Json = nlohmann::json;

// Short waits for every case, so none waits for the game's own.
HttpLeaderboard::Limits Quick(double deadlineSeconds = 1.0) {
    HttpLeaderboard::Limits l;
    l.http.connectSeconds = 1;
    l.http.readSeconds = 0.5;
    l.http.deadlineSeconds = deadlineSeconds;
    l.firstRetrySeconds = 0.05;
    l.fileWaitMs = 200;
    return l;
}

// The process's peak memory so far (each test runs in a process of its own).
size_t PeakMemoryBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return size_t(std::stoull(line.substr(6))) * 1024;
    return 0;
}

std::string Entry(int rank, int64_t playerId, const Json& name, int64_t score = 100) {
    Json e = {{"rank", rank}, {"playerId", playerId}, {"score", score}};
    if (!name.is_null()) e["name"] = name;
    return e.dump();
}

// --- answers that break the protocol ---

enum class Op { Session, Name, Submit, List, Rank };

struct Wrong {
    const char* what;
    Op op;
    const char* path; // the path the fixture answers itself
    std::string body; // sent with 200
    const char* says; // in the error, after "could not be read" for an answer that is JSON
};

TEST(HostileServer, AnAnswerThatBreaksTheProtocolIsAFailedRequestWithTheReason) {
    const Wrong cases[] = {
        {"a rank in quotes", Op::List, "/v1/boards/LiveLeader/top",
         R"({"entries":[{"rank":"1","score":5,"playerId":1,"name":"a"}]})", "entry 1's rank"},
        {"entries that are no list", Op::List, "/v1/boards/LiveLeader/top", R"({"entries":{}})", "entries"},
        {"an entry that is no object", Op::List, "/v1/boards/LiveLeader/top", R"({"entries":[7]})",
         "entry 1 is not a JSON object"},
        {"a score past any run", Op::List, "/v1/boards/LiveLeader/top",
         R"({"entries":[{"rank":1,"score":1000000001,"playerId":1}]})", "entry 1's score"},
        {"a score past every integer", Op::List, "/v1/boards/LiveLeader/top",
         R"({"entries":[{"rank":1,"score":123456789012345678901234567890,"playerId":1}]})", "score"},
        {"a negative score", Op::List, "/v1/boards/LiveLeader/top",
         R"({"entries":[{"rank":1,"score":-5,"playerId":1}]})", "score"},
        {"a fractional score", Op::List, "/v1/boards/LiveLeader/top",
         R"({"entries":[{"rank":1,"score":5.5,"playerId":1}]})", "score"},
        {"rank 0", Op::List, "/v1/boards/LiveLeader/top",
         R"({"entries":[{"rank":0,"score":5,"playerId":1}]})", "rank"},
        {"a player id past 2^53", Op::List, "/v1/boards/LiveLeader/top",
         R"({"entries":[{"rank":1,"score":5,"playerId":18446744073709551615}]})", "playerId"},
        {"a name that is a number", Op::List, "/v1/boards/LiveLeader/top",
         R"({"entries":[{"rank":1,"score":5,"playerId":1,"name":7}]})", "name"},
        {"a bad second entry", Op::List, "/v1/boards/LiveLeader/top",
         "{\"entries\":[" + Entry(1, 1, "a") + R"(,{"rank":2,"score":true,"playerId":2}]})",
         "entry 2's score"},
        {"an own rank in quotes", Op::Rank, "/v1/boards/LiveLeader/me", R"({"rank":"27","score":5})", "rank"},
        {"an own score in quotes", Op::Rank, "/v1/boards/LiveLeader/me", R"({"rank":27,"score":"5"})",
         "score"},
        {"accepted as a word", Op::Submit, "/v1/scores", R"({"accepted":"yes"})", "accepted"},
        {"a submit's rank in quotes", Op::Submit, "/v1/scores", R"({"accepted":true,"rank":"1"})", "rank"},
        {"a session's id in quotes", Op::Session, "/v1/session", R"({"playerId":"1","token":"t"})",
         "playerId"},
        {"a token that would add a header", Op::Session, "/v1/session",
         "{\"playerId\":1,\"token\":\"t\\r\\nX-Injected: 1\"}", "token"},
        {"a kept name with a line break", Op::Name, "/v1/name", R"({"playerId":1,"name":"a\nb"})", "name"},
        // Bytes that are not UTF-8 make the answer no JSON at all.
        {"a name that is not UTF-8", Op::List, "/v1/boards/LiveLeader/top",
         "{\"entries\":[{\"rank\":1,\"score\":5,\"playerId\":1,\"name\":\"\xff\xfe\"}]}",
         "something other than the leaderboard server's words"},
    };
    for (const Wrong& c : cases) {
        SCOPED_TRACE(c.what);
        TestEngine e;
        TempDir dir;
        ProtocolServer server;
        const std::string path = c.path;
        const std::string body = c.body;
        server.SetIntercept([path, body](const httplib::Request& req, httplib::Response& res) {
            if (req.path != path) return false;
            res.status = 200;
            res.set_content(body, "application/json");
            return true;
        });
        HttpLeaderboard board(server.url(), dir.str(), Quick());
        LeaderboardAnswer got;
        bool kept = false;
        switch (c.op) {
        case Op::Session: {
            Awaited<SessionAnswer> a;
            board.StartGuestSession(a.Callback());
            got = a.Get(e);
            break;
        }
        case Op::Name: {
            Awaited<NameAnswer> a;
            board.SetPlayerName("snow fox", a.Callback());
            got = a.Get(e);
            break;
        }
        case Op::Submit: {
            Awaited<SubmitAnswer> a;
            board.SubmitScore("", 120, kBoard, "run-wrong-types", a.Callback());
            got = a.Get(e);
            kept = a.answer->kept;
            break;
        }
        case Op::List: {
            Awaited<ScoreListAnswer> a;
            board.GetScores(kBoard, 15, a.Callback());
            got = a.Get(e);
            EXPECT_TRUE(a.answer->entries.empty());
            break;
        }
        case Op::Rank: {
            Awaited<RankAnswer> a;
            board.GetOwnRank(kBoard, a.Callback());
            got = a.Get(e);
            break;
        }
        }
        EXPECT_FALSE(got.ok);
        EXPECT_NE(got.error.find(c.says), std::string::npos) << got.error;
        if (!Json::parse(c.body, nullptr, false).is_discarded()) {
            EXPECT_NE(got.error.find("could not be read"), std::string::npos) << got.error;
        }
        EXPECT_EQ(server.intercepted(), 1) << "answered once, not tried again at once";
        if (c.op == Op::Submit) {
            EXPECT_TRUE(kept) << "an answer that does not say the score was taken keeps it";
            EXPECT_EQ(board.pendingScores(), 1);
        }
    }
}

// Names the server sends are shown only when they pass the name rule, else as the player's id; a long
// one is cut on the board; a list longer than asked is cut to what was asked.
TEST(HostileServer, TheBoardShowsOnlyNamesThatPassTheRuleAndOnlyTheEntriesAsked) {
    TestEngine e;
    TempDir dir;
    ProtocolServer server;
    const std::string tenKilobytes(10 * 1024, 'w');
    std::string list = "{\"entries\":[" + Entry(1, 101, "snow fox") + "," + Entry(2, 102, "line\nbreak") +
                       "," + Entry(3, 103, tenKilobytes) + "," + Entry(4, 104, "line\u2028separator") + "," +
                       Entry(5, 105, std::string(33, 'a')) + "," + Entry(6, 106, "") + "," +
                       Entry(7, 107, nullptr) + "," + Entry(8, 108, "abcdefghijklmnopqrst") + "," +
                       Entry(9, 109, "tab\there");
    for (int i = 10; i <= 200; ++i)
        list += "," + Entry(i, 100 + i, "p" + std::to_string(i), 50);
    list += "]}";
    server.SetIntercept([list](const httplib::Request& req, httplib::Response& res) {
        if (req.path != "/v1/boards/LiveLeader/top") return false;
        res.status = 200;
        res.set_content(list, "application/json");
        return true;
    });
    HttpLeaderboard board(server.url(), dir.str(), Quick());
    Awaited<ScoreListAnswer> top;
    board.GetScores(kBoard, LeaderBoard::kTopCount, top.Callback());
    ASSERT_TRUE(top.Get(e).ok) << top.answer->error;
    ASSERT_EQ(top.answer->entries.size(), size_t(LeaderBoard::kTopCount));
    std::string names, scores;
    LeaderBoard::FormatColumns(top.answer->entries, names, scores);
    std::string expected = "Player\n1. snow fox\n2. 102\n3. 103\n4. 104\n5. 105\n6. 106\n7. \n"
                           "8. abcdefghijklmnop\u2026\n9. 109\n";
    for (int i = 10; i <= LeaderBoard::kTopCount; ++i)
        expected += std::to_string(i) + ". p" + std::to_string(i) + "\n";
    EXPECT_EQ(names, expected);
    // Line for line beside the scores.
    EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), std::count(scores.begin(), scores.end(), '\n'));
}

// --- answers that never end, or come a byte at a time ---

struct Endless {
    const char* what;
    RawServer::Answer answer; // for the first connection; later ones get a proper list
    double deadlineSeconds;
    const char* says;
};

std::string Filler(size_t n) {
    return std::string(n, 'a');
}

// Repeats `piece` until the client goes.
void Forever(RawServer::Connection& c, const std::string& head, const std::string& piece) {
    if (!c.Send(head)) return;
    while (c.Send(piece)) {
    }
}

// Sends `text` a byte at a time, round and round, until the client goes.
void Drip(RawServer::Connection& c, const std::string& head, const std::string& text) {
    if (!c.Send(head)) return;
    for (size_t i = 0;; i = (i + 1) % text.size())
        if (!c.Send(text.substr(i, 1)) || !c.Pause(0.02)) return;
}

TEST(HostileServer, AnAnswerThatNeverEndsIsCutOffInTimeAndSizeAndTheNextRequestGoesThrough) {
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // The size cases get a deadline far past the time they run, so only the size can end them.
    const double sizeDeadline = 60, slowDeadline = 1;
    const Endless cases[] = {
        {"an endless chunked body",
         [&](RawServer::Connection& c) {
             Forever(c, ok + "Transfer-Encoding: chunked\r\n\r\n", "1000\r\n" + Filler(4096) + "\r\n");
         },
         sizeDeadline, "larger than"},
        {"an endless body until the connection closes",
         [&](RawServer::Connection& c) { Forever(c, ok + "Connection: close\r\n\r\n", Filler(65536)); },
         sizeDeadline, "larger than"},
        {"a body of ten megabytes, with its length",
         [&](RawServer::Connection& c) {
             c.Send(ok + "Content-Length: 10485760\r\n\r\n");
             for (int i = 0; i < 160 && c.Send(Filler(65536)); ++i) {
             }
         },
         sizeDeadline, "larger than"},
        {"endless header lines",
         [&](RawServer::Connection& c) { Forever(c, ok, "X-Filler: " + Filler(60) + "\r\n"); }, sizeDeadline,
         "more than 100 header lines"},
        {"header lines each just short of the line limit",
         [&](RawServer::Connection& c) { Forever(c, ok, "X-Filler: " + Filler(8000) + "\r\n"); },
         sizeDeadline, "larger than"},
        {"one header line without end",
         [&](RawServer::Connection& c) { Forever(c, ok + "X-Long: ", Filler(65536)); }, sizeDeadline,
         "a line longer than"},
        {"a status line without end",
         [&](RawServer::Connection& c) { Forever(c, "HTTP/1.1 200 ", Filler(65536)); }, sizeDeadline,
         "a line longer than"},
        {"a status line of 100 KB, then an answer",
         [&](RawServer::Connection& c) { c.Send("HTTP/1.1 200 " + Filler(100000) + "\r\n\r\n{}"); },
         sizeDeadline, "a line longer than"},
        {"a chunk larger than a body may be",
         [&](RawServer::Connection& c) { c.Send(ok + "Transfer-Encoding: chunked\r\n\r\nfffffffff\r\n"); },
         sizeDeadline, "larger than"},
        {"headers a byte at a time", [&](RawServer::Connection& c) { Drip(c, "", ok + "X-Slow: 1\r\n"); },
         slowDeadline, "did not answer in time"},
        {"a body a byte at a time",
         [&](RawServer::Connection& c) { Drip(c, ok + "Content-Length: 50000\r\n\r\n", "{}"); }, slowDeadline,
         "did not answer in time"},
        {"chunks a byte at a time",
         [&](RawServer::Connection& c) { Drip(c, ok + "Transfer-Encoding: chunked\r\n\r\n", "1\r\na\r\n"); },
         slowDeadline, "did not answer in time"},
        {"headers and then silence",
         [&](RawServer::Connection& c) {
             c.Send(ok + "Content-Length: 50\r\n\r\n");
             c.Pause(30);
         },
         sizeDeadline, "did not answer in time"},
    };
    const std::string proper = HttpAnswer(200, "{\"entries\":[" + Entry(1, 7, "snow fox", 830) + "]}");
    for (const Endless& c : cases) {
        SCOPED_TRACE(c.what);
        TestEngine e;
        TempDir dir;
        const size_t peakBefore = PeakMemoryBytes();
        RawServer server([&](RawServer::Connection& conn) {
            if (conn.index() == 0)
                c.answer(conn);
            else
                conn.Send(proper);
        });
        HttpLeaderboard board(server.url(), dir.str(), Quick(c.deadlineSeconds));
        Awaited<ScoreListAnswer> cut, next;
        board.GetScores(kBoard, 15, cut.Callback());
        board.GetScores(kBoard, 15, next.Callback());
        EXPECT_FALSE(cut.Get(e).ok);
        EXPECT_TRUE(cut.answer->offline);
        EXPECT_NE(cut.answer->error.find(c.says), std::string::npos) << cut.answer->error;
        ASSERT_TRUE(next.Get(e).ok) << "the request behind it: " << next.answer->error;
        ASSERT_EQ(next.answer->entries.size(), 1u);
        EXPECT_EQ(next.answer->entries[0].score, 830);
        // Without the caps these cases reach gigabytes; with them a few megabytes at most.
        EXPECT_LT(PeakMemoryBytes() - peakBefore, size_t(64) << 20);
    }
}

// --- which answers let a kept score go ---

struct Fate {
    const char* what;
    int status;
    std::string body;
    std::string type;
    bool dropped;                    // the server answered it for good
    const char* path = "/v1/scores"; // the request answered so
};

TEST(HostileServer, AScoreIsDroppedOnlyWhenTheServerAnsweredItForGood) {
    const Fate cases[] = {
        {"a redirect", 302, "", "text/html", false},
        {"a portal's page with 200", 200, "<html><body>Sign in to the network</body></html>", "text/html",
         false},
        {"garbage with 200", 200, "{\"accepted\":tr", "application/json", false},
        {"an empty 200", 200, "", "application/json", false},
        {"wrong types with 200", 200, R"({"accepted":"yes"})", "application/json", false},
        {"a proxy's 404 page", 404, "<html>Not Found</html>", "text/html", false},
        {"a 404 in JSON", 404, R"({"error":"not found"})", "application/json", false},
        {"403", 403, R"({"error":"forbidden"})", "application/json", false},
        {"408", 408, "", "text/plain", false},
        {"429", 429, R"({"error":"too many requests"})", "application/json", false},
        {"500", 500, R"({"error":"internal error"})", "application/json", false},
        {"503 from a proxy", 503, "<html>Service Unavailable</html>", "text/html", false},
        {"a proxy's 400 page", 400, "<html>Bad Request</html>", "text/html", false},
        {"the server's 400", 400, R"({"error":"score must be a whole number"})", "application/json", true},
        {"the server's 422", 422, R"({"error":"the score is farther than a run could have reached"})",
         "application/json", true},
        {"the server's 409 for another simulation", 409,
         R"({"error":"this run is of simulation 1; the server replays 2","simulationVersion":2})",
         "application/json", true},
        {"the server's 413 for a record past its limit", 413, R"({"error":"the request body is too large"})",
         "application/json", true},
        {"a proxy's 413 page", 413, "<html>Request Entity Too Large</html>", "text/html", false},
        {"no answer in time", 0, "", "", false},
        // The session the score needs is refused: that is no answer to the score.
        {"the session refused", 400, R"({"error":"deviceSecret must be a text"})", "application/json", false,
         "/v1/session"},
    };
    for (const Fate& c : cases) {
        SCOPED_TRACE(c.what);
        TestEngine e;
        TempDir dir;
        ProtocolServer server;
        const Fate* fate = &c;
        server.SetIntercept([fate](const httplib::Request& req, httplib::Response& res) {
            if (req.path != fate->path) return false;
            if (fate->status == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                res.status = 200;
                return true;
            }
            res.status = fate->status;
            if (fate->status == 302) res.set_header("Location", "http://127.0.0.1:1/login");
            res.set_content(fate->body, fate->type.c_str());
            return true;
        });
        {
            HttpLeaderboard board(server.url(), dir.str(), Quick(0.5));
            Awaited<SubmitAnswer> a;
            board.SubmitScore("", 120, kBoard, "run-fate-0001", a.Callback());
            EXPECT_FALSE(a.Get(e).ok);
            EXPECT_EQ(a.answer->kept, !c.dropped) << a.answer->error;
            if (c.dropped) {
                EXPECT_TRUE(Pump(e, [&] { return board.pendingScores() == 0; }));
                continue;
            }
            EXPECT_EQ(board.pendingScores(), 1);
            // The server speaks its protocol again: the kept score arrives, once.
            server.SetIntercept(nullptr);
            EXPECT_TRUE(Pump(e, [&] { return board.pendingScores() == 0; })) << "the kept score was not sent";
            EXPECT_EQ(server.countedRuns(), 1);
            EXPECT_EQ(server.BestOf(1), 120);
        }
        // Nothing is left for the next start.
        HttpLeaderboard again(server.url(), dir.str(), Quick(0.5));
        EXPECT_EQ(again.pendingScores(), 0);
    }
}

TEST(HostileServer, KeptScoresAreTriedAgainAfterLongerAndLongerWaits) {
    ScoreOutbox::Backoff b(5);
    EXPECT_EQ(b.Failed(), 5);
    EXPECT_EQ(b.Failed(), 10);
    EXPECT_EQ(b.Failed(), 20);
    for (int i = 0; i < 10; ++i)
        b.Failed();
    EXPECT_EQ(b.Failed(), ScoreOutbox::Backoff::kMaxRetrySeconds);
    b.Answered();
    EXPECT_EQ(b.Failed(), 5);
}

// The real server's refusals are final for that run: a score no run reaches since the session began
// (422) and a malformed request (400) are not sent again; a taken score counts once.
TEST(HostileServer, TheRealServersRefusalsAreFinalAndItsAnswersAreRead) {
    TempDir serverDir;
    ServerProcess server({"--db", serverDir.str() + "/board.db"}, serverDir.str() + "/server.log");
    ASSERT_GT(server.port(), 0) << server.Log();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    TestEngine e;
    TempDir dir;
    {
        HttpLeaderboard board(url, dir.str(), Quick(5));
        Awaited<SessionAnswer> session;
        board.StartGuestSession(session.Callback());
        ASSERT_TRUE(session.Get(e).ok) << session.answer->error;
        Awaited<SubmitAnswer> far, malformed, taken, again;
        board.SubmitScore("", LeaderboardReply::kMaxScore, kBoard, "run-real-far", far.Callback());
        board.SubmitScore("", 40, "not a board!", "run-real-bad", malformed.Callback());
        board.SubmitScore("", 40, kBoard, "run-real-ok1", taken.Callback());
        board.SubmitScore("", 40, kBoard, "run-real-ok1", again.Callback());
        EXPECT_FALSE(far.Get(e).ok);
        EXPECT_FALSE(far.answer->kept);
        EXPECT_NE(far.answer->error.find("422"), std::string::npos) << far.answer->error;
        EXPECT_FALSE(malformed.Get(e).ok);
        EXPECT_FALSE(malformed.answer->kept);
        EXPECT_NE(malformed.answer->error.find("400"), std::string::npos) << malformed.answer->error;
        ASSERT_TRUE(taken.Get(e).ok) << taken.answer->error;
        EXPECT_TRUE(taken.answer->accepted);
        EXPECT_EQ(taken.answer->rank, 1);
        ASSERT_TRUE(again.Get(e).ok);
        EXPECT_TRUE(again.answer->duplicate);
        Awaited<ScoreListAnswer> top;
        board.GetScores(kBoard, 15, top.Callback());
        ASSERT_TRUE(top.Get(e).ok) << top.answer->error;
        ASSERT_EQ(top.answer->entries.size(), 1u);
        EXPECT_EQ(top.answer->entries[0].score, 40);
        Awaited<RankAnswer> own;
        board.GetOwnRank(kBoard, own.Callback());
        ASSERT_TRUE(own.Get(e).ok) << own.answer->error;
        EXPECT_EQ(own.answer->rank, 1);
        EXPECT_TRUE(Pump(e, [&] { return board.pendingScores() == 0; }));
    }
    HttpLeaderboard next(url, dir.str(), Quick(5));
    EXPECT_EQ(next.pendingScores(), 0) << "a refused score is not sent again at the next start";
}

// Over https the client checks the server's certificate against the host it asked for; a server whose
// certificate is for another host, or not signed by an authority the system trusts, is not spoken to.
TEST(HostileServer, OverHttpsTheRealServerIsReadAndAWrongCertificateRefused) {
    TempDir d;
    const std::string cert = d.str() + "/cert.pem", key = d.str() + "/key.pem";
    const std::string other = d.str() + "/other.pem", otherKey = d.str() + "/other.key";
    for (auto [c, k, san] :
         {std::tuple{cert, key, "IP:127.0.0.1"}, std::tuple{other, otherKey, "DNS:elsewhere"}}) {
        ProcessResult made = RunCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                                        "-nodes -days 2 -subj /CN=board "
                                        "-addext subjectAltName=" +
                                        std::string(san) + " -keyout " + k + " -out " + c + " 2>&1");
        ASSERT_EQ(made.code, 0) << made.output;
    }
    struct Case {
        const char* what;
        std::string serverCert, serverKey, trusted;
        bool ok;
        const char* says;
    } cases[] = {
        {"a certificate for the address, trusted", cert, key, cert, true, ""},
        {"a certificate the system does not trust", cert, key, other, false, "secure connection failed"},
        {"a certificate for another host", other, otherKey, other, false, "secure connection failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir serverDir;
        ServerProcess server(
            {"--db", serverDir.str() + "/board.db", "--tls-cert", c.serverCert, "--tls-key", c.serverKey},
            serverDir.str() + "/server.log");
        ASSERT_GT(server.port(), 0) << server.Log();
        TestEngine e;
        TempDir dir;
        // The client trusts the authorities the system names; here, one file.
        ::setenv("SSL_CERT_FILE", c.trusted.c_str(), 1);
        HttpLeaderboard board("https://127.0.0.1:" + std::to_string(server.port()), dir.str(), Quick(5));
        ::unsetenv("SSL_CERT_FILE");
        Awaited<SessionAnswer> session;
        board.StartGuestSession(session.Callback());
        EXPECT_EQ(session.Get(e).ok, c.ok) << session.answer->error;
        if (!c.ok) {
            EXPECT_NE(session.answer->error.find(c.says), std::string::npos) << session.answer->error;
            continue;
        }
        Awaited<SubmitAnswer> taken;
        board.SubmitScore("", 30, kBoard, "run-over-tls", taken.Callback());
        EXPECT_TRUE(taken.Get(e).ok) << taken.answer->error;
        Awaited<ScoreListAnswer> top;
        board.GetScores(kBoard, 15, top.Callback());
        ASSERT_TRUE(top.Get(e).ok) << top.answer->error;
        ASSERT_EQ(top.answer->entries.size(), 1u);
        EXPECT_EQ(top.answer->entries[0].score, 30);
    }
}

// --- a leaderboard file another program holds ---

// Another program writing to the file: the game's writes wait, its reads go on.
struct HeldFile {
    sqlite3* other = nullptr;
    explicit HeldFile(const std::string& dataDir) {
        EXPECT_EQ(sqlite3_open((dataDir + "/leaderboard.db").c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~HeldFile() { Release(); }
    void Release() {
        if (!other) return;
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        other = nullptr;
    }
};

std::vector<KeptScore> KeptInFile(const std::string& dataDir) {
    sqlite3* db = nullptr;
    std::vector<KeptScore> kept;
    if (sqlite3_open_v2((dataDir + "/leaderboard.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK)
        ScoreOutbox::Read(db, kept);
    sqlite3_close(db);
    return kept;
}

TEST(HostileServer, AScoreMadeWhileTheFileIsHeldIsNeitherWaitedForInTheFrameNorLost) {
    TestEngine e;
    TempDir dir;
    const std::string tracePath = (dir.path / "trace.jsonl").string();
    ASSERT_TRUE(e->trace.Open(tracePath));
    const std::string data = (dir.path / "data").string();
    ProtocolServer server;
    const int port = server.port();
    HttpLeaderboard::Limits limits = Quick();
    limits.fileWaitMs = 600;
    {
        // The server takes a score while the file is held: nothing needs to be written.
        HttpLeaderboard board(server.url(), data, limits);
        HeldFile held(data);
        Awaited<SubmitAnswer> a;
        board.SubmitScore("", 150, kBoard, "run-held-up1", a.Callback());
        ASSERT_TRUE(a.Get(e).ok) << a.answer->error;
        EXPECT_TRUE(Pump(e, [&] { return board.pendingScores() == 0; }));
    }
    EXPECT_TRUE(KeptInFile(data).empty());
    server.Stop();
    {
        // Offline and held: the score waits in memory, the frame does not wait for the file, and the
        // score is in the file once the other program lets go.
        HttpLeaderboard board(server.url(), data, limits);
        HeldFile held(data);
        Awaited<SubmitAnswer> a;
        const auto before = std::chrono::steady_clock::now();
        board.SubmitScore("", 160, kBoard, "run-held-dn1", a.Callback());
        const double called =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        EXPECT_LT(called, limits.fileWaitMs / 2000.0) << "the frame waited for the file";
        EXPECT_TRUE(a.Get(e).kept);
        held.Release();
        EXPECT_TRUE(Pump(e, [&] { return KeptInFile(data).size() == 1; })) << "never written";
    }
    server.Start(port);
    {
        HttpLeaderboard board(server.url(), data, limits);
        EXPECT_EQ(board.pendingScores(), 1);
        EXPECT_TRUE(Pump(e, [&] { return board.pendingScores() == 0; }));
        EXPECT_EQ(server.BestOf(1), 160);
    }
    server.Stop();
    {
        // Held to the very end while offline: the game says the score is lost rather than that it is kept.
        HeldFile held(data); // outlives the client
        HttpLeaderboard board(server.url(), data, Quick());
        Awaited<SubmitAnswer> a;
        board.SubmitScore("", 170, kBoard, "run-held-end", a.Callback());
        EXPECT_TRUE(a.Get(e).kept);
    }
    e->trace.Close();
    bool saidLost = false;
    for (const Json& j : Events(ReadTrace(tracePath), "log"))
        if (j.value("text", "").find("could not be written to the leaderboard file") != std::string::npos)
            saidLost = true;
    EXPECT_TRUE(saidLost);
}

} // namespace
} // namespace sl::test
