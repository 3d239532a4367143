// Ranks, the top-list cache and the quotas, on both stores: ranks from the table of players per score
// must equal a plain count over the board, however it was filled, tied or migrated.
#include "server/LeaderboardApi.h"
#include "server/LeaderboardTestSupport.h"
#include "server/Secrets.h"
#include "server/ServerLog.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <map>
#include <sqlite3.h>
#include <thread>

namespace sl::test {
namespace {

using nlohmann::json;
using server::LeaderboardStore;

// Times handed to the store and the clocks given to the API all start from this fixed moment, so
// session ends and quota refills fall at the same points in every run.
constexpr int64_t startMs = 1800000000000;
constexpr int64_t hourMs = 3600LL * 1000;

// Plain SQL on the store's own database, beside the store: to fill a board in bulk, to count the old
// way, to take a database back to before the counts table.
class RawDb {
  public:
    explicit RawDb(const std::string& db) {
        if (db.rfind("postgresql://", 0) == 0) {
            pg_ = PQconnectdb(db.c_str());
            if (PQstatus(pg_) != CONNECTION_OK) ADD_FAILURE() << PQerrorMessage(pg_);
        } else if (sqlite3_open(db.c_str(), &lite_) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(lite_);
        }
    }
    // Both libraries hand back a handle even when opening failed, and it must still be released,
    // so the test here is on the pointer and not on the connection's state.
    ~RawDb() {
        if (pg_) PQfinish(pg_);
        if (lite_) sqlite3_close(lite_);
    }
    bool postgres() const { return pg_ != nullptr; }
    void Exec(const std::string& sql) {
        if (pg_) {
            PGresult* r = PQexec(pg_, sql.c_str());
            ExecStatusType st = PQresultStatus(r);
            // A statement that returns rows reports PGRES_TUPLES_OK and one that does not reports
            // PGRES_COMMAND_OK; both count as success. When the text holds several statements,
            // PQexec stops at the first error and returns that result, so one check covers them
            // all.
            EXPECT_TRUE(st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
                << sql << ": " << PQerrorMessage(pg_);
            PQclear(r);
        } else {
            // Stays null when the statement succeeds. On an error SQLite allocates the message,
            // which is why it goes back through sqlite3_free, a call that accepts null.
            char* error = nullptr;
            EXPECT_EQ(sqlite3_exec(lite_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
                << sql << ": " << error;
            sqlite3_free(error);
        }
    }
    // The first column of the first row, as a whole number.
    int64_t Value(const std::string& sql) {
        // Stays -1 when the query fails or returns no row, a value no count can have, so a
        // caller's comparison with a count fails as well as the failure recorded here. A SUM over
        // no rows is NULL, which reads as 0 on both backends.
        int64_t v = -1;
        if (pg_) {
            PGresult* r = PQexec(pg_, sql.c_str());
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
                v = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
            else
                ADD_FAILURE() << sql << ": " << PQerrorMessage(pg_);
            PQclear(r);
        } else {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(lite_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
                sqlite3_step(s) == SQLITE_ROW)
                v = sqlite3_column_int64(s, 0);
            else
                ADD_FAILURE() << sql << ": " << sqlite3_errmsg(lite_);
            // Finalizing also ends the read that the single step began, so no lock stays on the
            // file while the store writes to it.
            sqlite3_finalize(s);
        }
        return v;
    }
    // The rank as the board has always defined it: one more than those with a higher best, or an equal
    // best reached by an earlier run.
    int64_t PlainRank(const std::string& board, int64_t playerId) {
        // Joins the player's own row with every row of the same board and counts those ahead. With
        // bests of 200 at run 1, 200 at run 3 and 100 at run 2, the player of run 3 has one row
        // ahead and gets rank 2. A player who is not on the board joins nothing and would get 1,
        // so callers ask only about players who are.
        return 1 + Value("SELECT COUNT(*) FROM scores o, scores me WHERE me.board = '" + board +
                         "' AND me.player_id = " + std::to_string(playerId) +
                         " AND o.board = me.board AND (o.score > me.score OR (o.score = me.score AND "
                         "o.reached_run < me.reached_run))");
    }
    // Takes the database back to before the counts: no tables of them and nothing keeping them.
    void DropCounts() {
        // The triggers go first: left in place, they would fire on the next write to scores and
        // look for tables that are gone. On Postgres the trigger also depends on its function, so
        // the function can only be dropped after it. SQLite has no such function but a separate
        // trigger for insert, update and delete.
        if (postgres())
            Exec("DROP TRIGGER score_counts_keep ON scores; DROP FUNCTION score_counts_keep(); DROP TABLE "
                 "score_counts; DROP TABLE score_buckets");
        else
            Exec("DROP TRIGGER score_counts_insert; DROP TRIGGER score_counts_update; DROP TRIGGER "
                 "score_counts_delete; DROP TABLE score_counts; DROP TABLE score_buckets");
    }
    // Rows of the counts table that disagree with a count of the scores, either way.
    int64_t CountMismatches() {
        // Adds up four counts: score rows with a wrong number of players, scores that have no row,
        // and the same two for the buckets. The bucket is an integer division, so 63 falls in
        // bucket 0, 64 and 127 in bucket 1, and 128 in bucket 2. A row left at zero players after
        // everyone moved on equals its plain count of zero and is not a mismatch; a missing row
        // for a score someone holds is.
        return Value(
            "SELECT (SELECT COUNT(*) FROM score_counts c WHERE c.players <> (SELECT COUNT(*) FROM "
            "scores s WHERE s.board = c.board AND s.score = c.score)) + (SELECT COUNT(*) FROM "
            "(SELECT DISTINCT board, score FROM scores) d WHERE NOT EXISTS (SELECT 1 FROM "
            "score_counts c WHERE c.board = d.board AND c.score = d.score)) + (SELECT COUNT(*) "
            "FROM score_buckets b WHERE b.players <> (SELECT COUNT(*) FROM scores s WHERE s.board = "
            "b.board AND s.score / 64 = b.bucket)) + (SELECT COUNT(*) FROM (SELECT DISTINCT board, "
            "score / 64 AS bucket FROM scores) d WHERE NOT EXISTS (SELECT 1 FROM score_buckets b WHERE "
            "b.board = d.board AND b.bucket = d.bucket))");
    }

  private:
    // At most one of the two handles is set, and each method picks its backend by which one it is.
    PGconn* pg_ = nullptr;
    sqlite3* lite_ = nullptr;
};

// Gives each test a store on its own test database, once per backend. Tests may close store_ and
// open it again on db_, which is how they reach the work done at open.
class LeaderboardRanks : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        server::ServerLog::SetQuiet(true);
        // A backend that cannot be set up skips the test instead of failing it. The skip leaves
        // SetUp before store_ is assigned, and TearDown still runs, hence its null check.
        if (std::string why; !OpenTestDatabase(GetParam(), dir_, pg_, db_, why)) GTEST_SKIP() << why;
        store_ = LeaderboardStore::Open(db_);
    }
    void TearDown() override {
        if (store_) store_->Close();
    }
    // Starts a session straight on the store, where the secret is kept as given; going through the
    // API it would be hashed first. The secret must be new to the database, because the session is
    // expected to have created its player. Returns 0 when no session came back.
    int64_t NewPlayer(const std::string& secret) {
        auto s = store_->StartSession(secret, "token-" + secret, startMs, startMs + hourMs, true);
        EXPECT_TRUE(s && s->created);
        return s ? s->playerId : 0;
    }
    // The time passed is the same for every submission, so it cannot settle a tie; only the order
    // in which runs are counted can.
    server::ScoreOutcome Submit(const std::string& board, int64_t player, int64_t score,
                                const std::string& run) {
        return store_->SubmitScore(server::ScoreSubmission{board, player, run, score, startMs + hourMs});
    }

    // Members are destroyed in reverse order, so the store goes before the Postgres cluster and
    // the directory it works on. Keep this order when adding members.
    TempDir dir_;
    std::unique_ptr<PostgresCluster> pg_;
    std::string db_;
    std::unique_ptr<LeaderboardStore> store_;
};

// Plays each case into the store and into a small model held in maps, and compares the rank after
// every submission. Then the finished boards are checked three ways: the top list against each
// player's standing, the standing against the plain SQL count, and the list's length against the
// model.
TEST_P(LeaderboardRanks, TiesRankByWhoReachedTheScoreFirstAsAPlainCountDoes) {
    struct Sub {
        int player;
        int64_t score;
        int run; // the same run number again is a resend
        bool otherBoard = false;
    };
    struct Case {
        const char* name;
        std::vector<Sub> subs;
        // How many players to create; it must be greater than the highest player index used in the
        // case, since that index looks up the ids.
        int players;
    };
    // The last case moves players across bucket borders. It ends with 191 and 128 in bucket 2,
    // with 127 and three players on 64 in bucket 1, and with bucket 0 emptied. The ranks come out
    // as player 0 first, then 4, 3, 1, 2 and 5; player 5 is last because it reached 64 in the
    // seventh run, after players 1 and 2.
    const Case cases[] = {
        {"distinct scores", {{0, 300, 1}, {1, 200, 2}, {2, 100, 3}}, 3},
        {"a tie ranks who reached it first", {{2, 100, 1}, {0, 100, 2}, {1, 100, 3}}, 3},
        {"reaching the tie again changes nothing", {{0, 100, 1}, {1, 100, 2}, {0, 100, 3}}, 2},
        {"improving past a tie keeps the rest in order",
         {{0, 100, 1}, {1, 100, 2}, {2, 100, 3}, {0, 150, 4}},
         3},
        {"improving into a tie ranks after those there",
         {{0, 200, 1}, {1, 100, 2}, {2, 200, 3}, {1, 200, 4}, {3, 50, 5}},
         4},
        {"a lower score changes nothing", {{0, 200, 1}, {1, 150, 2}, {0, 100, 3}}, 2},
        {"a resent run counts once", {{0, 100, 1}, {1, 120, 2}, {0, 300, 1}}, 2},
        {"boards rank apart", {{0, 100, 1}, {1, 200, 2}, {0, 300, 3, true}, {1, 100, 4, true}}, 2},
        {"a score of nothing ranks last", {{0, 0, 1}, {1, 5, 2}, {2, 0, 3}}, 3},
        {"either side of a 64 m step",
         {{0, 63, 1}, {1, 64, 2}, {2, 64, 3}, {3, 127, 4}, {4, 128, 5}, {5, 63, 6}, {5, 64, 7}, {0, 191, 8}},
         6},
    };
    RawDb raw(db_);
    int caseNo = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++caseNo;
        // All cases share one database, so boards, devices and runs carry the case number to keep
        // one case from seeing another's rows.
        const std::string boards[2] = {"Ties" + std::to_string(caseNo), "TiesOther" + std::to_string(caseNo)};
        std::vector<int64_t> ids;
        for (int p = 0; p < c.players; ++p)
            ids.push_back(NewPlayer("tie-device-" + std::to_string(caseNo) + "-" + std::to_string(p)));
        // The expected board: each player's best and when (in runs counted) it was first reached.
        std::map<std::pair<int, int>, std::pair<int64_t, int>> best;
        // Used as a set. The key holds the player as well as the run, so only the same player
        // sending the same run again counts as a resend.
        std::map<std::pair<int, int>, int> runsSeen;
        int order = 0;
        for (const Sub& s : c.subs) {
            int b = s.otherBoard ? 1 : 0;
            const std::string run = "run-tie-" + std::to_string(caseNo) + "-" + std::to_string(s.run);
            server::ScoreOutcome out = Submit(boards[b], ids[s.player], s.score, run);
            bool resend = runsSeen.count({s.player, s.run}) > 0;
            runsSeen[{s.player, s.run}] = 1;
            EXPECT_EQ(out.duplicate, resend);
            // A resend must leave the model untouched, even with a different score: in the case
            // where run 1 comes back with 300, player 0 keeps its 100 and stays behind the 120.
            if (resend) continue;
            ++order;
            auto it = best.find({b, s.player});
            // The comparison is strict, so reaching the same best again keeps the earlier order
            // and with it the place in the tie. A first score is stored whatever its value, which
            // puts a score of 0 on the board too.
            if (it == best.end() || s.score > it->second.first) best[{b, s.player}] = {s.score, order};
            // The rank a submission answers with is the one the player then holds.
            int64_t ahead = 0;
            // The player's own entry needs no exclusion in the loop below, as it is neither higher
            // nor earlier than itself.
            auto mine = best[{b, s.player}];
            for (const auto& [key, v] : best)
                if (key.first == b &&
                    (v.first > mine.first || (v.first == mine.first && v.second < mine.second)))
                    ++ahead;
            EXPECT_EQ(out.rank, ahead + 1) << "after run " << s.run;
        }
        for (int b = 0; b < 2; ++b) {
            // The limit of 100 is above the number of players in any case, so the list holds the
            // whole board and its size can be compared with the model's. In a case that never uses
            // the second board, both are 0.
            std::vector<server::BoardEntry> top = store_->Top(boards[b], 100);
            for (const server::BoardEntry& e : top) {
                std::optional<server::PlayerStanding> st = store_->StandingOf(boards[b], e.playerId);
                ASSERT_TRUE(st);
                EXPECT_EQ(st->rank, e.rank) << "the top list and the player's own rank agree";
                EXPECT_EQ(st->score, e.score);
                EXPECT_EQ(st->rank, raw.PlainRank(boards[b], e.playerId));
            }
            size_t onBoard = 0;
            for (const auto& [key, v] : best)
                onBoard += key.first == b;
            EXPECT_EQ(top.size(), onBoard);
        }
    }
    // Runs once after all cases, so it covers every board they filled, including the scores that
    // players have since left.
    EXPECT_EQ(raw.CountMismatches(), 0);
}

// A million players over 5000 scores puts exactly 200 on each score, so every rank below can be
// worked out by hand.
constexpr int64_t bigBoardPlayers = 1000000;
constexpr int64_t bigBoardDistinctScores = 5000;

TEST_P(LeaderboardRanks, TheBottomOfABigBoardIsRankedExactly) {
    // Written in bulk as into a database from before the counts, which the store then counts at open
    // (a row trigger over one statement of many rows would be the slow way in).
    int64_t last = NewPlayer("big-board-last-device");
    int64_t middle = NewPlayer("big-board-middle-device");
    store_->Close();
    store_.reset();
    RawDb raw(db_);
    raw.DropCounts();
    const std::string n = std::to_string(bigBoardPlayers), d = std::to_string(bigBoardDistinctScores);
    // Seeded players reached their scores before any real run (negative runs), spread over every score.
    const std::string rows = "'Big', 100000000 + i, (i % " + d + ") * 7919 % " + d + ", 0, -i";
    // As 7919 shares no factor with 5000, the multiplication only shuffles the scores: each value
    // from 0 to 4999 still comes up equally often, and i = 1 gets 2919. The run is -i, so within a
    // tie the larger i came first. The backends differ only in how they generate the numbers from
    // 1 to n.
    if (raw.postgres())
        raw.Exec("INSERT INTO scores(board, player_id, score, reached_at, reached_run) SELECT " + rows +
                 " FROM generate_series(1, " + n + ") i");
    else
        raw.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n +
                 ") INSERT INTO scores(board, player_id, score, reached_at, reached_run) SELECT " + rows +
                 " FROM n");
    store_ = LeaderboardStore::Open(db_);
    server::ScoreOutcome out = Submit("Big", last, 0, "run-big-last");
    EXPECT_EQ(out.rank, bigBoardPlayers + 1) << "tied on nothing with earlier players, it is last";
    EXPECT_EQ(raw.PlainRank("Big", last), bigBoardPlayers + 1);
    // Scores 2501 to 4999 put 499800 players ahead, and the 200 seeded on 2500 got there earlier,
    // so this player ranks 500001. It also pushes the last player down one place, which the next
    // check relies on.
    out = Submit("Big", middle, 2500, "run-big-middle");
    EXPECT_EQ(out.rank, raw.PlainRank("Big", middle));
    EXPECT_EQ(store_->StandingOf("Big", last)->rank, bigBoardPlayers + 2);
    // Player 1 holds 2919 and the other three hold 0. Player 1 has 416000 players on higher scores
    // and 199 earlier ones in its tie, so rank 416200. Among the zeros the largest i comes first:
    // player 1000000 ranks 999802 and player 5000 ranks 1000001, just ahead of the real player on
    // 0.
    for (int64_t seeded : {int64_t(1), int64_t(5000), bigBoardPlayers / 2, bigBoardPlayers}) {
        std::optional<server::PlayerStanding> st = store_->StandingOf("Big", 100000000 + seeded);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->rank, raw.PlainRank("Big", 100000000 + seeded)) << "seeded player " << seeded;
    }
    EXPECT_EQ(raw.Value("SELECT SUM(players) FROM score_counts WHERE board = 'Big'"), bigBoardPlayers + 2);
    EXPECT_EQ(raw.Value("SELECT SUM(players) FROM score_buckets WHERE board = 'Big'"), bigBoardPlayers + 2);
    EXPECT_EQ(raw.CountMismatches(), 0);
}

TEST_P(LeaderboardRanks, ADatabaseFromBeforeTheCountsGetsThemAtOpen) {
    std::vector<int64_t> ids;
    // On the first board the scores are 100, 110 and 120, two players on each; on the second they
    // are 0, 7 and so on up to 35, one player each. That gives both ties and single holders to
    // count.
    for (int p = 0; p < 6; ++p) {
        ids.push_back(NewPlayer("old-device-" + std::to_string(p)));
        Submit("Old", ids.back(), 100 + 10 * (p % 3), "run-old-" + std::to_string(p));
        Submit("OldToo", ids.back(), 7 * p, "run-old-too-" + std::to_string(p));
    }
    store_->Close();
    store_.reset();
    {
        // The inner block closes this connection before the store opens the database again.
        RawDb raw(db_);
        raw.DropCounts();
    }
    store_ = LeaderboardStore::Open(db_);
    RawDb raw(db_);
    EXPECT_EQ(raw.CountMismatches(), 0);
    EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM score_counts"), 3 + 6)
        << "three scores on one board, six on the other";
    // 100 to 120 all divide down to bucket 1, and 0 to 35 to bucket 0.
    EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM score_buckets"), 1 + 1)
        << "each board's scores lie in one 64 m step";
    for (int64_t id : ids)
        for (const char* board : {"Old", "OldToo"})
            EXPECT_EQ(store_->StandingOf(board, id)->rank, raw.PlainRank(board, id));
    // And the counts are kept from then on.
    Submit("Old", ids[0], 500, "run-old-later");
    // The move from 100 to 500 takes the player out of one score and one bucket and into new ones,
    // so both the removing and the adding side of the upkeep are exercised.
    EXPECT_EQ(store_->StandingOf("Old", ids[0])->rank, 1);
    EXPECT_EQ(raw.CountMismatches(), 0);
    // Opening again leaves the counts as they are.
    store_->Close();
    store_ = LeaderboardStore::Open(db_);
    EXPECT_EQ(raw.CountMismatches(), 0);
    // Six players on each of two boards; the later 500 moved a player and added none. Counting a
    // second time on top of the existing rows would give 24.
    EXPECT_EQ(raw.Value("SELECT SUM(players) FROM score_counts"), 12);
}

// Through the server: the top list comes from this instance's memory until one of its own scores or
// names changes it.
TEST_P(LeaderboardRanks, TheTopListIsSharedFromMemoryAndDroppedWhenAScoreEntersIt) {
    std::atomic<int64_t> now{startMs};
    server::ServerConfig config;
    config.api.addressPerSecond = 0;
    config.api.playerPerSecond = 0;
    // With a cache life of an hour and a clock that stands still once the first list has been
    // read, the list cannot run out by age. What drops it in this test has to be a change.
    config.api.topCacheMs = hourMs;
    config.api.clock = [&] { return now.load(); };
    TestServer server(*store_, config);
    auto client = server.Client();
    // A second store and server on the same database act as another instance: they share the rows
    // but not the first server's memory.
    auto otherStore = LeaderboardStore::Open(db_);
    TestServer other(*otherStore, config);
    auto otherClient = other.Client();

    auto session = [&](httplib::Client& via, const std::string& secret) {
        return Call(via, "POST", "/v1/session", json{{"deviceSecret", secret}}.dump())
            .body.value("token", "");
    };
    auto submit = [&](httplib::Client& via, const std::string& token, int64_t score, const std::string& run) {
        return Call(via, "POST", "/v1/scores",
                    json{{"board", "Cached"}, {"score", score}, {"runId", run}}.dump(), token)
            .status;
    };
    auto scores = [&] {
        std::vector<int64_t> s;
        Answer top = Call(*client, "GET", "/v1/boards/Cached/top");
        for (const json& e : top.body["entries"])
            s.push_back(e["score"].get<int64_t>());
        return s;
    };
    std::string a = session(*client, "cache-device-aaaa"), b = session(*client, "cache-device-bbbb");
    std::string c = session(*otherClient, "cache-device-cccc");
    // Scores sent without a run record are held to the time since the session opened, so the clock
    // moves on after the sessions start and before the first score.
    now += hourMs;
    ASSERT_EQ(submit(*client, a, 100, "run-cache-1"), 200);
    EXPECT_EQ(scores(), (std::vector<int64_t>{100}));
    ASSERT_EQ(submit(*otherClient, c, 200, "run-cache-2"), 200);
    EXPECT_EQ(scores(), (std::vector<int64_t>{100})) << "the list came from memory, not the store";
    EXPECT_EQ(Call(*client, "GET", "/v1/boards/Cached/top?count=1").body["entries"].size(), 1u);
    ASSERT_EQ(submit(*client, b, 50, "run-cache-3"), 200);
    // The 200 sent through the other server shows up only now, because dropping the list makes the
    // first server read the store again.
    EXPECT_EQ(scores(), (std::vector<int64_t>{200, 100, 50})) << "a new score on the list dropped it";
    ASSERT_EQ(Call(*client, "POST", "/v1/name", json{{"name", "snowfox"}}.dump(), a).status, 200);
    // Index 1 is the player with 100, behind the 200. The list was in memory from the read just
    // before, so seeing the name shows that a rename drops it as well.
    EXPECT_EQ(Call(*client, "GET", "/v1/boards/Cached/top").body["entries"][1]["name"], "snowfox");
    // TearDown closes only store_, so the second store is closed here.
    otherStore->Close();
}

INSTANTIATE_TEST_SUITE_P(Stores, LeaderboardRanks, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& i) {
                             return i.param == Backend::Sqlite ? std::string("Sqlite")
                                                               : std::string("Postgres");
                         });

// Calls the API object directly instead of through a server, so that a test can name any client
// address and move the clock itself.
class LeaderboardQuotas : public LeaderboardRanks {
  protected:
    server::ApiResponse Session(server::LeaderboardApi& api, const std::string& secret, const char* address) {
        std::string body = json{{"deviceSecret", secret}}.dump();
        server::ApiRequest r;
        r.route = server::Route::Session;
        r.body = body;
        r.address = address;
        return api.Handle(r);
    }
    server::ApiConfig Config() {
        server::ApiConfig c;
        c.addressPerSecond = 0;
        c.playerPerSecond = 0;
        // Reads the fixture's clock at each call, so a test can advance now_ after the API has
        // been built.
        c.clock = [this] { return now_.load(); };
        return c;
    }
    std::atomic<int64_t> now_{startMs};
};

TEST_P(LeaderboardQuotas, NewPlayersAreCountedPerAddressAndPerSixtyFourForIpv6) {
    server::ApiConfig config = Config();
    config.newPlayersPerHour = 2;
    server::LeaderboardApi api(*store_, config);
    struct Step {
        const char* secret;
        const char* address;
        int status;
    };
    // The clock does not move between steps, so nothing is refilled. The IPv4 address written in
    // IPv6 form shares the count of 10.0.0.1. The addresses starting 2001:db8:1:2 agree in their
    // first 64 bits and share one count, while 2001:db8:1:3 has its own.
    const Step steps[] = {
        {"quota-device-v4-1", "10.0.0.1", 200},
        {"quota-device-v4-2", "10.0.0.1", 200},
        {"quota-device-v4-3", "10.0.0.1", 429},
        {"quota-device-v4-1", "10.0.0.1", 200}, // a known device is not a new player
        {"quota-device-v4-4", "::ffff:10.0.0.1", 429},
        {"quota-device-v4-5", "10.0.0.2", 200},
        {"quota-device-v6-1", "2001:db8:1:2::5", 200},
        {"quota-device-v6-2", "2001:db8:1:2:ffff:ffff:ffff:ffff", 200},
        {"quota-device-v6-3", "2001:db8:1:2:1234::", 429},
        {"quota-device-v6-4", "2001:db8:1:3::5", 200},
    };
    for (const Step& s : steps) {
        server::ApiResponse a = Session(api, s.secret, s.address);
        EXPECT_EQ(a.status, s.status) << s.secret << " from " << s.address << ": " << a.body;
        if (a.status == 429) {
            EXPECT_TRUE(json::parse(a.body)["error"].is_string()) << a.body;
            // Two new players an hour means one every 3600 / 2 = 1800 seconds.
            EXPECT_EQ(a.retryAfterSeconds, 1800);
        }
    }
    // Half an hour brings back one new player; the refused device was never made, so it is new now.
    now_ += hourMs / 2;
    server::ApiResponse late = Session(api, "quota-device-v4-3", "10.0.0.1");
    EXPECT_EQ(late.status, 200) << late.body;
    // The single place regained was taken by the device just above, so the next one is refused
    // again, under either spelling of the address.
    EXPECT_EQ(Session(api, "quota-device-v4-6", "10.0.0.1").status, 429);
    EXPECT_EQ(Session(api, "quota-device-v4-4", "::ffff:10.0.0.1").status, 429);
}

TEST_P(LeaderboardQuotas, ANewDeviceStartingSessionsAtOnceBecomesOnePlayer) {
    constexpr int starts = 8;
    // Sized before the threads start, and each thread writes only its own slot, so the results
    // need no lock.
    std::vector<std::optional<server::StartedSession>> started(starts);
    std::vector<std::string> errors(starts);
    std::vector<std::thread> threads;
    for (int i = 0; i < starts; ++i)
        threads.emplace_back([&, i] {
            // An exception leaving a thread's function would end the whole test program. The
            // message is kept and reported after the joins, on the test's own thread.
            try {
                started[i] = store_->StartSession("same-new-device", "token-at-once-" + std::to_string(i),
                                                  startMs, startMs + hourMs, true);
            } catch (const server::StoreError& e) {
                errors[i] = e.what();
            }
        });
    for (std::thread& t : threads)
        t.join();
    int created = 0;
    for (int i = 0; i < starts; ++i) {
        ASSERT_TRUE(started[i]) << "start " << i << ": " << errors[i];
        EXPECT_EQ(started[i]->playerId, started[0]->playerId) << "start " << i;
        created += started[i]->created ? 1 : 0;
    }
    // Exactly one start may report that it made the player; the others must have found it, yet
    // each still gets a session of its own, as the last check shows.
    EXPECT_EQ(created, 1);
    RawDb raw(db_);
    EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM players WHERE secret_hash = 'same-new-device'"), 1);
    EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM sessions"), starts);
}

TEST_P(LeaderboardQuotas, APlayersOldestSessionsEndPastTheCap) {
    // The cap as it ships, and as an operator sets it; each on a player of its own.
    for (int cap : {server::sessionsPerPlayer, 3}) {
        SCOPED_TRACE("cap " + std::to_string(cap));
        server::StoreSettings settings;
        settings.sessionsPerPlayer = cap;
        // The cap is handed over at open, so the store is closed and opened anew. Closing comes
        // first because the new store is opened before the assignment destroys the old one.
        store_->Close();
        store_ = LeaderboardStore::Open(db_, settings);
        server::LeaderboardApi api(*store_, Config());
        const std::string device = "many-sessions-device-" + std::to_string(cap);
        std::vector<std::string> tokens;
        // Five sessions more than the cap, a second apart so that their ages differ. With a cap of
        // 3 that makes eight sessions, of which the first five end and the last three stay.
        for (int i = 0; i < cap + 5; ++i) {
            server::ApiResponse a = Session(api, device, "10.0.0.1");
            ASSERT_EQ(a.status, 200) << a.body;
            tokens.push_back(json::parse(a.body)["token"]);
            now_ += 1000;
        }
        for (size_t i = 0; i < tokens.size(); ++i) {
            std::string auth = "Bearer " + tokens[i];
            server::ApiRequest r;
            r.route = server::Route::Me;
            r.board = "LiveLeader";
            r.authorization = auth;
            r.address = "10.0.0.1";
            // An ended session answers 401. A live one gets past that check and answers 404, as
            // this player has no score on the board.
            EXPECT_EQ(api.Handle(r).status, i < 5 ? 401 : 404) << "session " << i;
        }
        RawDb raw(db_);
        // The sessions here came through the API, so the player is found by the hash of its secret
        // and not by the secret itself.
        EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM sessions s JOIN players p ON p.id = s.player_id WHERE "
                            "p.secret_hash = '" +
                            server::Secrets::Sha256Hex(device) + "'"),
                  cap);
    }
    RawDb raw(db_);
    if (!raw.postgres()) {
        EXPECT_EQ(
            raw.Value("SELECT COUNT(*) FROM pragma_index_list('sessions') WHERE name = 'sessions_expiry'"), 1)
            << "the purge of expired sessions has an index";
    }
}

// A derived fixture's tests form a suite of their own and need their own instantiation; the one
// for the base class does not cover them.
INSTANTIATE_TEST_SUITE_P(Stores, LeaderboardQuotas, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& i) {
                             return i.param == Backend::Sqlite ? std::string("Sqlite")
                                                               : std::string("Postgres");
                         });

} // namespace
} // namespace sl::test
