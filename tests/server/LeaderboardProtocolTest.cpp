// The protocol as the game's client meets it, through a real HTTP client against a real server, once
// on SQLite and once on PostgreSQL: the same answers from both stores.
#include "server/LeaderboardTestSupport.h"
#include "server/ServerLog.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

using nlohmann::json;
using server::LeaderboardStore;

// A whole number of seconds, so the division by 1000 in the expiry check loses nothing.
constexpr int64_t startMs = 1800000000000;
constexpr int64_t dayMs = 24LL * 3600 * 1000;
constexpr const char* board = "LiveLeader";

// Adding 1000 keeps the secrets used here (0 to 99) at one length, 18 characters: Secret(1) is
// "device-secret-1001". That is well inside the limits the malformed cases probe, where "short"
// and 129 characters are refused.
std::string Secret(int i) {
    return "device-secret-" + std::to_string(1000 + i);
}
// RunId(3) is "run-100003". The same number gives the same id, which is how the tests replay a
// run.
std::string RunId(int i) {
    return "run-" + std::to_string(100000 + i);
}

// What StartSession returns when it fails: id 0 and an empty token, which Call sends as no
// Authorization header.
struct Player {
    int64_t id = 0;
    std::string token;
};

// A test gets its own database, store, server and client, so player ids, scores and ranks start
// from nothing. GetParam() picks the backend, and a test body must not depend on which one it is.
class LeaderboardProtocol : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        server::ServerLog::SetQuiet(true);
        // A skip here returns before the store and server exist. The test body is then not run,
        // but TearDown still is.
        if (std::string why; !OpenTestDatabase(GetParam(), dir_, pg_, db_, why)) GTEST_SKIP() << why;
        store_ = LeaderboardStore::Open(db_);
        server_ = std::make_unique<TestServer>(*store_, Config());
        client_ = server_->Client();
    }
    void TearDown() override {
        // The server goes first: its destructor stops and joins the thread that is using the
        // store. After a skip both pointers are null, hence the check on store_.
        server_.reset();
        if (store_) store_->Close();
    }

    // Rate limits off unless a test turns them on; the clock is the fixture's.
    server::ServerConfig Config() {
        server::ServerConfig c;
        c.api.addressPerSecond = 0;
        c.api.playerPerSecond = 0;
        // The server reads the time through this, so moving now_ moves session expiry and score
        // reach at once, with no sleeping. The lambda holds the fixture's address, so a server
        // built from this config must be gone before the fixture is.
        c.api.clock = [this] { return now_.load(); };
        return c;
    }

    // Opens a session for the secret's player, through the fixture's client unless via names
    // another one. A value-returning helper can't use ASSERT, so it records the failure and hands
    // back an empty Player instead of reading fields that are not there.
    Player StartSession(const std::string& secret, httplib::Client* via = nullptr) {
        Answer a = Call(via ? *via : *client_, "POST", "/v1/session", json{{"deviceSecret", secret}}.dump());
        EXPECT_EQ(a.status, 200) << a.raw;
        if (a.status != 200) return {};
        return Player{a.body["playerId"].get<int64_t>(), a.body["token"].get<std::string>()};
    }
    Answer Submit(const Player& p, int64_t score, const std::string& runId, httplib::Client* via = nullptr) {
        return Call(via ? *via : *client_, "POST", "/v1/scores",
                    json{{"board", board}, {"score", score}, {"runId", runId}}.dump(), p.token);
    }
    // A count of 0 leaves the query out and so gets the server's default length. To really send
    // count=0, write the path by hand, as the malformed cases do.
    Answer Top(int count = 0, httplib::Client* via = nullptr) {
        std::string path = std::string("/v1/boards/") + board + "/top";
        if (count) path += "?count=" + std::to_string(count);
        return Call(via ? *via : *client_, "GET", path);
    }
    // The path carries no player id; the server knows who asks from the token alone.
    Answer Me(const Player& p, httplib::Client* via = nullptr) {
        return Call(via ? *via : *client_, "GET", std::string("/v1/boards/") + board + "/me", "", p.token);
    }
    // Takes the whole body rather than a name, so that tests can send wrong types, wrong keys and
    // extra fields.
    Answer Name(const Player& p, const json& body) {
        return Call(*client_, "POST", "/v1/name", body.dump(), p.token);
    }
    // Lets the clock run far enough that any score in these tests is within reach.
    void SkiAWhile() { now_ += 3600 * 1000; }

    // Members are destroyed from the bottom up: client, server and store go before the PostgreSQL
    // cluster and the folder holding the SQLite file. Keep that order when adding one.
    TempDir dir_;
    // Stays null on SQLite.
    std::unique_ptr<PostgresCluster> pg_;
    std::string db_;
    // Atomic because the test moves it while the server's thread reads it. SkiAWhile adds an hour,
    // which by the limits in ForgedScoresAreRefused allows 60 + 6.5 * 3600 = 23460 m.
    std::atomic<int64_t> now_{startMs};
    std::unique_ptr<LeaderboardStore> store_;
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

// The secret is the player's lasting identity and the token a thirty-day pass, so asking again
// gives the same id with another token.
TEST_P(LeaderboardProtocol, ADeviceSecretFindsItsPlayerAgainWithANewTokenEachTime) {
    Answer health = Call(*client_, "GET", "/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, (json{{"ok", true}}));

    Answer first = Call(*client_, "POST", "/v1/session", json{{"deviceSecret", Secret(1)}}.dump());
    ASSERT_EQ(first.status, 200) << first.raw;
    // The answer is in seconds while the clock is in milliseconds: 1800000000 + 30 * 86400 =
    // 1802592000.
    EXPECT_EQ(first.body["expiresAt"], (startMs + 30 * dayMs) / 1000);
    Player a = StartSession(Secret(1));
    Player b = StartSession(Secret(2));
    EXPECT_EQ(a.id, first.body["playerId"]);
    EXPECT_NE(a.token, first.body["token"]);
    EXPECT_NE(a.id, b.id);
    // Both tokens of the one player stay good: the older one is not revoked by the newer.
    Player older{a.id, first.body["token"]};
    // 404 means the token was accepted and the player has no score yet; a bad token would get 401.
    EXPECT_EQ(Me(older).status, 404);
    EXPECT_EQ(Me(a).status, 404);
}

TEST_P(LeaderboardProtocol, NamesBelongToTheTokensPlayerAndComeBackVerbatim) {
    Player me = StartSession(Secret(1));
    Player victim = StartSession(Secret(2));
    SkiAWhile();
    ASSERT_EQ(Submit(victim, 300, RunId(1)).status, 200);
    ASSERT_EQ(Submit(me, 200, RunId(2)).status, 200);

    const std::string tricky = "<b>\"Ñandú\" ❄ 'x'</b>";
    Answer named = Name(me, json{{"name", tricky}, {"playerId", victim.id}});
    ASSERT_EQ(named.status, 200) << named.raw;
    EXPECT_EQ(named.body, (json{{"playerId", me.id}, {"name", tricky}}));
    std::string thirtyTwo;
    for (int i = 0; i < 32; ++i)
        thirtyTwo += "é";
    EXPECT_EQ(Name(victim, json{{"name", thirtyTwo}}).status, 200);

    Answer top = Top();
    ASSERT_EQ(top.status, 200);
    ASSERT_EQ(top.body["entries"].size(), 2u);
    EXPECT_EQ(top.body["entries"][0],
              (json{{"rank", 1}, {"playerId", victim.id}, {"name", thirtyTwo}, {"score", 300}}));
    EXPECT_EQ(top.body["entries"][1],
              (json{{"rank", 2}, {"playerId", me.id}, {"name", tricky}, {"score", 200}}));

    const json refused[] = {json{{"name", ""}},
                            json{{"name", std::string(33, 'a')}},
                            json{{"name", "two\nlines"}},
                            json{{"name", "tab\there"}},
                            json{{"name", "del\x7f"}},
                            json{{"name", "next\xc2\x85line"}},
                            json{{"name", "sep\u2028"}},
                            json{{"name", "xof\u202esnow"}},
                            json{{"name", "snow\u200bfox"}},
                            json{{"name", 42}},
                            json{{"nom", "snowfox"}},
                            json::array({"snowfox"})};
    for (const json& body : refused) {
        Answer a = Name(me, body);
        EXPECT_EQ(a.status, 400) << body.dump();
        EXPECT_TRUE(a.body["error"].is_string()) << a.raw;
    }
    EXPECT_EQ(Top().body["entries"][1]["name"], tricky) << "a refused name left the old one in place";
}

// Plays one player through five submissions and checks the answer after each, then the stored
// result.
TEST_P(LeaderboardProtocol, EachPlayerKeepsTheirBestAndARunCountsOnce) {
    Player p = StartSession(Secret(1));
    SkiAWhile();
    struct Step {
        int64_t score;
        int run;
        bool duplicate;
        bool newBest;
        int64_t best;
    };
    // Steps run in order and build on each other. Run 3 sets 40; sent again with 55 it is a
    // duplicate and the best stays 40, so a retry can't raise a score. Run 4 is new but only
    // equals 40, so it is accepted without being a new best.
    const Step steps[] = {
        {30, 1, false, true, 30}, {20, 2, false, false, 30}, {40, 3, false, true, 40},
        {55, 3, true, false, 40}, {40, 4, false, false, 40},
    };
    for (const Step& s : steps) {
        Answer a = Submit(p, s.score, RunId(s.run));
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_EQ(a.body["accepted"], !s.duplicate) << s.score;
        EXPECT_EQ(a.body["duplicate"], s.duplicate) << s.score;
        EXPECT_EQ(a.body["newBest"], s.newBest) << s.score;
        EXPECT_EQ(a.body["best"], s.best) << s.score;
        // Rank 1 even for a run that was worse or a duplicate: the rank is that of the player's
        // best, and nobody else is on the board.
        EXPECT_EQ(a.body["rank"], 1) << s.score;
    }
    Answer me = Me(p);
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.body, (json{{"rank", 1}, {"score", 40}}));
    // The same run id on another board is another run.
    Answer other = Call(*client_, "POST", "/v1/scores",
                        json{{"board", "Weekly"}, {"score", 10}, {"runId", RunId(3)}}.dump(), p.token);
    EXPECT_EQ(other.body["duplicate"], false);
    // Several accepted runs still make one row, since the list holds players and not runs.
    EXPECT_EQ(Top().body["entries"].size(), 1u);
}

// Ties go to whoever got there first, so the order and the times of the submissions matter here as
// much as the scores.
TEST_P(LeaderboardProtocol, TheTopListRanksTiesByWhoReachedTheScoreFirstAndShowsFifteen) {
    SkiAWhile();
    // Twenty players: scores 500, 490, ... with player 7 and player 3 tied on 430 (7 first) and the
    // last player on 10, far outside the top fifteen.
    std::vector<Player> players;
    for (int i = 0; i < 20; ++i)
        players.push_back(StartSession(Secret(i)));
    // The sessions need some age before the scores: a session that has just begun allows 60 m, and
    // the top score here is 500.
    SkiAWhile();
    // Player 7 gets 500 - 70 = 430 by the formula. Player 3 would get 470 and is set to 430 to
    // make the tie.
    auto scoreOf = [](int i) -> int64_t { return i == 19 ? 10 : i == 3 ? 430 : 500 - 10 * i; };
    // Player 7 submits first and player 3 after 6, so id order and arrival order disagree and a
    // tie broken by player id would fail the test.
    const int order[] = {7, 0, 1, 2, 4, 5, 6, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    for (int i : order) {
        ASSERT_EQ(Submit(players[i], scoreOf(i), RunId(i)).status, 200);
        // A second between submissions gives each score its own time, which leaves no doubt who
        // was first.
        now_ += 1000;
    }
    // Reaching the tie again later changes nothing; a player who first reaches it now ranks after.
    ASSERT_EQ(Submit(players[7], 430, RunId(100)).status, 200);
    // Player 8 rises from 420 to 430 and becomes third in the tie, behind 7 and 3.
    ASSERT_EQ(Submit(players[8], 430, RunId(101)).status, 200);

    Answer top = Top();
    ASSERT_EQ(top.status, 200) << top.raw;
    const json& e = top.body["entries"];
    ASSERT_EQ(e.size(), 15u);
    // Players 0, 1, 2, 4, 5 and 6 hold 500 down to 440, then come 7, 3 and 8 on 430, then 9 on 410
    // and so on down to 14 on 360.
    const int expected[] = {0, 1, 2, 4, 5, 6, 7, 3, 8, 9, 10, 11, 12, 13, 14};
    for (size_t r = 0; r < 15; ++r) {
        EXPECT_EQ(e[r]["rank"], r + 1);
        EXPECT_EQ(e[r]["playerId"], players[expected[r]].id) << "rank " << r + 1;
        // A player who never set a name is listed with an empty one.
        EXPECT_EQ(e[r]["name"], "");
    }
    EXPECT_EQ(e[6]["score"], 430);
    EXPECT_EQ(e[7]["score"], 430);
    EXPECT_EQ(e[8]["score"], 430);

    EXPECT_EQ(Top(3).body["entries"].size(), 3u);
    // 100 is the largest count accepted (101 is refused in the malformed cases), and a list
    // shorter than the count comes back as it is.
    EXPECT_EQ(Top(100).body["entries"].size(), 20u);
    Answer last = Me(players[19]);
    EXPECT_EQ(last.status, 200);
    // The rank counts the whole board, so a player outside the top fifteen still learns their
    // place.
    EXPECT_EQ(last.body, (json{{"rank", 20}, {"score", 10}}));
    EXPECT_EQ(Me(players[3]).body, (json{{"rank", 8}, {"score", 430}}));
    Answer none = Me(StartSession(Secret(99)));
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(none.body, (json{{"error", "no score yet"}}));
    // A board nobody has scored on reads as an empty list, not as an error.
    EXPECT_EQ(Call(*client_, "GET", "/v1/boards/Empty/top").body, (json{{"entries", json::array()}}));
}

// Walks through what a client could claim falsely: who it is, whose score it is, how far it went
// and whether the run is new. The steps share one clock and one pair of players, so their order
// matters.
TEST_P(LeaderboardProtocol, ForgedScoresAreRefused) {
    Player me = StartSession(Secret(1));
    Player victim = StartSession(Secret(2));
    const std::string path = "/v1/scores";
    // A body that is valid by itself, so the 401s below can come from the Authorization header
    // alone.
    const std::string body = json{{"board", board}, {"score", 50}, {"runId", RunId(1)}}.dump();

    // No token, a wrong scheme, an unknown token.
    for (const char* auth : {"", "Basic dXNlcjpwYXNz", "Bearer ", "Bearer 0123456789abcdef"}) {
        // Posts directly because Call always puts "Bearer " before a token and could not send
        // these headers. The empty string stands for no header at all.
        httplib::Headers h;
        if (*auth) h.emplace("Authorization", auth);
        auto r = client_->Post(path.c_str(), h, body, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 401) << auth;
        EXPECT_TRUE(json::parse(r->body, nullptr, false).contains("error")) << r->body;
    }

    // Another player's id in the body is ignored: the score is the sender's.
    Answer forged = Call(*client_, "POST", path,
                         json{{"board", board},
                              {"score", 50},
                              {"runId", RunId(2)},
                              {"playerId", victim.id},
                              {"memberId", std::to_string(victim.id)}}
                             .dump(),
                         me.token);
    EXPECT_EQ(forged.status, 200) << forged.raw;
    EXPECT_EQ(Me(victim).status, 404);
    EXPECT_EQ(Me(me).body["score"], 50);

    // Farther than the skier can go since the earliest session began: 60 m at once, then 6.5 m/s.
    EXPECT_EQ(Submit(victim, 60, RunId(3)).status, 200);
    Answer far = Submit(victim, 61, RunId(4));
    EXPECT_EQ(far.status, 422);
    EXPECT_TRUE(far.body["error"].is_string());
    now_ += 100 * 1000;
    // A second session opened mid-run (a name change does) still counts from the first.
    Player again = StartSession(Secret(2));
    // 100 s after the first session the reach is 60 + 6.5 * 100 = 710, so 711 is one too far.
    // Counted from the second session, opened this instant, it would still be 60 and the 710 below
    // would fail.
    EXPECT_EQ(Submit(again, 711, RunId(5)).status, 422);
    EXPECT_EQ(Submit(again, 710, RunId(6)).status, 200);

    // The same run sent again counts once, whoever's token and whatever score it carries.
    Answer replay = Call(*client_, "POST", path,
                         json{{"board", board}, {"score", 700}, {"runId", RunId(6)}}.dump(), victim.token);
    EXPECT_EQ(replay.status, 200);
    EXPECT_EQ(replay.body["duplicate"], true);
    // Run 6 was accepted with 710 just above, so the 700 is ignored and the answer gives the
    // standing best.
    EXPECT_EQ(replay.body["best"], 710);

    // Thirty days on, the first sessions have expired and the one opened 100 s later has not.
    now_ += 30 * dayMs - 50 * 1000;
    Answer expired = Submit(me, 10, RunId(7));
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(Me(again).status, 200) << "the later session is still good";
    EXPECT_EQ(Me(me).status, 401);
    // With only the later session left, reach counts from its start.
    Player fresh = StartSession(Secret(1));
    // An expired session no longer lends its start time. The player's new session has just begun,
    // so 61 is beyond the 60 allowed, though the player was first seen a month ago.
    EXPECT_EQ(Submit(fresh, 61, RunId(8)).status, 422);
    // The score outlives the session it was made in.
    EXPECT_EQ(Me(fresh).body["score"], 50);
}

// Each case must give its exact status and a JSON object with an error string, and none of them
// may leave a score behind.
TEST_P(LeaderboardProtocol, MalformedRequestsGetA4xxJsonError) {
    Player p = StartSession(Secret(1));
    SkiAWhile();
    struct Case {
        const char* method;
        std::string path;
        std::string body;
        bool auth;
        int status;
    };
    // Bodies are written as raw text because a JSON library would not produce some of them, such
    // as a cut-off object. This helper supplies a good board, so the fault lies in the fields
    // passed in.
    auto score = [](const std::string& fields) { return "{\"board\":\"LiveLeader\"," + fields + "}"; };
    // A body far too large gets 413, an unknown path 404, and a known path with the wrong method
    // 405. Scores must be JSON integers: 1e3 is refused because it parses as a floating-point
    // number, and 18446744073709551615 because it fits an unsigned 64-bit integer but not a signed
    // one.
    const Case cases[] = {
        {"POST", "/v1/session", "{\"deviceSecret\":", false, 400},
        {"POST", "/v1/session", "", false, 400},
        {"POST", "/v1/session", "[\"0123456789abcdef\"]", false, 400},
        {"POST", "/v1/session", "null", false, 400},
        {"POST", "/v1/session", "{\"deviceSecret\":1234567890123456}", false, 400},
        {"POST", "/v1/session", "{\"deviceSecret\":\"short\"}", false, 400},
        {"POST", "/v1/session", "{\"deviceSecret\":\"" + std::string(129, 's') + "\"}", false, 400},
        {"POST", "/v1/session", "{\"deviceSecret\":\"0123456789abcdef\xff\"}", false, 400},
        {"POST", "/v1/session", "{\"deviceSecret\":\"" + std::string(5000, 's') + "\"}", false, 413},
        {"POST", "/v1/scores", score("\"score\":\"12\",\"runId\":\"run-abcdefgh\""), true, 400},
        {"POST", "/v1/scores", score("\"score\":12.5,\"runId\":\"run-abcdefgh\""), true, 400},
        {"POST", "/v1/scores", score("\"score\":1e3,\"runId\":\"run-abcdefgh\""), true, 400},
        {"POST", "/v1/scores", score("\"score\":-1,\"runId\":\"run-abcdefgh\""), true, 400},
        {"POST", "/v1/scores", score("\"score\":18446744073709551615,\"runId\":\"run-abcdefgh\""), true, 400},
        {"POST", "/v1/scores", score("\"score\":true,\"runId\":\"run-abcdefgh\""), true, 400},
        {"POST", "/v1/scores", score("\"runId\":\"run-abcdefgh\""), true, 400},
        {"POST", "/v1/scores", score("\"score\":12"), true, 400},
        {"POST", "/v1/scores", score("\"score\":12,\"runId\":\"short\""), true, 400},
        {"POST", "/v1/scores", score("\"score\":12,\"runId\":\"with a space\""), true, 400},
        {"POST", "/v1/scores", score("\"score\":12,\"runId\":\"" + std::string(65, 'r') + "\""), true, 400},
        {"POST", "/v1/scores", "{\"board\":\"Live Leader\",\"score\":12,\"runId\":\"run-abcdefgh\"}", true,
         400},
        {"POST", "/v1/scores", "{\"score\":12,\"runId\":\"run-abcdefgh\"}", true, 400},
        {"POST", "/v1/scores", "{\"board\":\"LiveLeader\",\"score\":12,\"runId\":\"run-abcdefgh\"", true,
         400},
        {"GET", "/v1/boards/LiveLeader/top?count=0", "", false, 400},
        {"GET", "/v1/boards/LiveLeader/top?count=101", "", false, 400},
        {"GET", "/v1/boards/LiveLeader/top?count=ten", "", false, 400},
        {"GET", "/v1/boards/LiveLeader/top?count=-5", "", false, 400},
        {"GET", "/v1/boards/LiveLeader/top?count=44444444444444444444", "", false, 400},
        {"GET", "/v1/boards/Live%20Leader/top", "", false, 400},
        {"GET", "/v1/boards//top", "", false, 400},
        {"GET", "/v1/boards/" + std::string(33, 'b') + "/me", "", true, 400},
        {"GET", "/v1/nothing", "", false, 404},
        {"GET", "/v1/session", "", false, 405},
        {"POST", "/v1/boards/LiveLeader/top", "{}", false, 405},
    };
    for (const Case& c : cases) {
        // Cases marked auth carry a valid token; without it they would stop at 401 and not show
        // what is wrong with the body or path.
        Answer a = Call(*client_, c.method, c.path, c.body, c.auth ? p.token : "");
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 80);
        EXPECT_TRUE(a.body.is_object() && a.body["error"].is_string()) << a.raw;
    }
    EXPECT_EQ(Top().body["entries"].size(), 0u) << "a refused score was recorded";
}

// Spreads sessions, runs, retries and a name over two servers that share nothing but the database
// and the clock, so an answer kept in one server's memory would show up as a difference.
TEST_P(LeaderboardProtocol, TwoInstancesOnOneDatabaseAnswerTheSame) {
    // Declared before the server that uses it, so it is destroyed after it.
    auto secondStore = LeaderboardStore::Open(db_);
    TestServer second(*secondStore, Config());
    auto other = second.Client();
    SkiAWhile();

    std::vector<Player> players;
    // Even players open their session on the first instance and odd ones on the second. The runs
    // below are split by threes instead, so many tokens are used on the instance that did not
    // issue them.
    for (int i = 0; i < 18; ++i)
        players.push_back(StartSession(Secret(i), i % 2 ? other.get() : nullptr));
    SkiAWhile();
    for (int i = 0; i < 18; ++i) {
        // Each player's run goes to one instance and its retry to the other; it counts once.
        httplib::Client* first = i % 3 ? other.get() : client_.get();
        httplib::Client* retry = first == other.get() ? client_.get() : other.get();
        // Scores repeat in fives: 100, 107, 114, 121, 128. Players 4, 9 and 14 tie on 128, and
        // players 0, 5, 10 and 15 on 100.
        ASSERT_EQ(Submit(players[i], 100 + 7 * (i % 5), RunId(i), first).status, 200);
        Answer dup = Submit(players[i], 100 + 7 * (i % 5), RunId(i), retry);
        EXPECT_EQ(dup.body["duplicate"], true);
        // Ten milliseconds apart is enough to order the ties.
        now_ += 10;
    }
    EXPECT_EQ(Call(*other, "POST", "/v1/name", json{{"name", "snowfox"}}.dump(), players[4].token).status,
              200);

    Answer a = Top(0, client_.get());
    Answer b = Top(0, other.get());
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body, b.body);
    ASSERT_EQ(a.body["entries"].size(), 15u);
    // 100 + 7 * 4 = 128, and player 4 reached it before 9 and 14. The name was set through the
    // other instance.
    EXPECT_EQ(a.body["entries"][0],
              (json{{"rank", 1}, {"playerId", players[4].id}, {"name", "snowfox"}, {"score", 128}}));
    for (const Player& p : players)
        EXPECT_EQ(Me(p, client_.get()).body, Me(p, other.get()).body);
    // Player 15 is the last of the four on 100, the lowest score, and so the last of 18.
    EXPECT_EQ(Me(players[15], other.get()).body["rank"], 18);
}

// Replaces the server and the store on one database and checks that token, score, run id, name and
// player id are all still known.
TEST_P(LeaderboardProtocol, ScoresAndSessionsOutliveARestart) {
    Player p = StartSession(Secret(1));
    SkiAWhile();
    ASSERT_EQ(Submit(p, 321, RunId(1)).status, 200);
    ASSERT_EQ(Name(p, json{{"name", "snowfox"}}).status, 200);
    // Stop the server before closing its store, as in TearDown.
    server_.reset();
    store_->Close();
    store_ = LeaderboardStore::Open(db_);
    server_ = std::make_unique<TestServer>(*store_, Config());
    // The new server listens on a port of its own choosing, so the old client would have nothing
    // to talk to.
    client_ = server_->Client();

    EXPECT_EQ(Me(p).body, (json{{"rank", 1}, {"score", 321}}));
    // The run id was stored with the score; otherwise a retry after a restart would count as a new
    // run.
    EXPECT_EQ(Submit(p, 300, RunId(1)).body["duplicate"], true);
    EXPECT_EQ(Top().body["entries"][0]["name"], "snowfox");
    EXPECT_EQ(StartSession(Secret(1)).id, p.id);
}

// Runs each test above once per backend.
INSTANTIATE_TEST_SUITE_P(Stores, LeaderboardProtocol, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& i) {
                             // Names the halves Sqlite and Postgres in the test output, where
                             // gtest would otherwise show 0 and 1.
                             return i.param == Backend::Sqlite ? std::string("Sqlite")
                                                               : std::string("Postgres");
                         });

} // namespace
} // namespace sl::test
