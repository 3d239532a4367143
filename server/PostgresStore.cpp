/*
 * Keeps players, sessions, runs and best scores in PostgreSQL through a bounded pool of blocking
 * libpq connections. The constructor sets up tables, counts and SQL functions on one connection,
 * which then becomes the pool's first. A store call takes a Lease, which borrows a connection from
 * Acquire, runs a statement prepared on it by name, reads the rows through Result, and gives the
 * connection back through Release. The pool's state (idle_, open_, closed_) is shared between
 * threads and guarded by mutex_, with freed_ waking a waiting caller. Failures surface as
 * StoreError, and a connection found dead on the way is marked broken so that Release drops it.
 */
#include "server/PostgresStore.h"

#include "server/Secrets.h"
#include "server/ServerLog.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <libpq-fe.h>

namespace sl::server {
namespace {

// Enough to keep the database busy without one instance taking all of its connection slots.
constexpr int maxConnections = 16;
// Given to libpq as connect_timeout, unless the address sets its own. Acquire's wait for a pool
// slot is separate, so opening a connection can take this long on top of it.
constexpr int connectTimeoutSeconds = 5;
// Any fixed number: it serialises the table set-up of instances that start together.
constexpr const char* schemaLockSql = "SELECT pg_advisory_lock(726100901)";
// The lock belongs to the database session, not to a transaction, so it stays held across all the
// set-up steps until this runs or the connection closes. The number must be the same as in
// schemaLockSql.
constexpr const char* schemaUnlockSql = "SELECT pg_advisory_unlock(726100901)";

// Run at every start, so each statement has to tolerate what is already there. IF NOT EXISTS
// leaves an existing table as it is: a column added here does not reach a database made earlier.
// The UNIQUE on runs is what lets a run sent twice be noticed, and reached_run in scores holds the
// id of the run that set the best, which orders equal scores.
constexpr const char* schemaSql = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id BIGSERIAL PRIMARY KEY,
  secret_hash TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL DEFAULT '',
  created_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  player_id BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_player ON sessions(player_id, expires_at);
CREATE INDEX IF NOT EXISTS sessions_expiry ON sessions(expires_at);
CREATE TABLE IF NOT EXISTS runs (
  id BIGSERIAL PRIMARY KEY,
  board TEXT NOT NULL,
  player_id BIGINT NOT NULL,
  run_id TEXT NOT NULL,
  score BIGINT NOT NULL,
  submitted_at BIGINT NOT NULL,
  UNIQUE (board, player_id, run_id));
CREATE TABLE IF NOT EXISTS scores (
  board TEXT NOT NULL,
  player_id BIGINT NOT NULL,
  score BIGINT NOT NULL,
  reached_at BIGINT NOT NULL,
  reached_run BIGINT NOT NULL,
  PRIMARY KEY (board, player_id));
CREATE INDEX IF NOT EXISTS scores_rank ON scores(board, score DESC, reached_run);
)sql";

// How many players hold each score on each board, and each 64 m step of scores (so a rank sums a few
// dozen steps above the player's and the scores above it within its step), kept by a trigger in the
// transaction that changes a best. A best only rises, and a change takes the per-score rows (old, then
// new, higher) before the per-step rows (likewise): every change locks rows in one order, so two
// cannot deadlock.
constexpr const char* countsSql = R"sql(
BEGIN;
CREATE TABLE IF NOT EXISTS score_counts (
  board TEXT NOT NULL,
  score BIGINT NOT NULL,
  players BIGINT NOT NULL,
  PRIMARY KEY (board, score));
CREATE TABLE score_buckets (
  board TEXT NOT NULL,
  bucket BIGINT NOT NULL,
  players BIGINT NOT NULL,
  PRIMARY KEY (board, bucket));
CREATE OR REPLACE FUNCTION score_counts_keep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN
    UPDATE score_counts SET players = players - 1 WHERE board = OLD.board AND score = OLD.score;
    DELETE FROM score_counts WHERE board = OLD.board AND score = OLD.score AND players <= 0;
  END IF;
  IF TG_OP <> 'DELETE' THEN
    INSERT INTO score_counts(board, score, players) VALUES(NEW.board, NEW.score, 1)
      ON CONFLICT (board, score) DO UPDATE SET players = score_counts.players + 1;
  END IF;
  IF TG_OP <> 'INSERT' THEN
    UPDATE score_buckets SET players = players - 1 WHERE board = OLD.board AND bucket = OLD.score / 64;
    DELETE FROM score_buckets WHERE board = OLD.board AND bucket = OLD.score / 64 AND players <= 0;
  END IF;
  IF TG_OP <> 'DELETE' THEN
    INSERT INTO score_buckets(board, bucket, players) VALUES(NEW.board, NEW.score / 64, 1)
      ON CONFLICT (board, bucket) DO UPDATE SET players = score_buckets.players + 1;
  END IF;
  RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS score_counts_keep ON scores;
CREATE TRIGGER score_counts_keep AFTER INSERT OR DELETE OR UPDATE OF board, score ON scores
  FOR EACH ROW EXECUTE FUNCTION score_counts_keep();
DELETE FROM score_counts;
INSERT INTO score_counts(board, score, players) SELECT board, score, COUNT(*) FROM scores GROUP BY board, score;
INSERT INTO score_buckets(board, bucket, players)
  SELECT board, score / 64, SUM(players) FROM score_counts GROUP BY board, score / 64;
COMMIT;
)sql";

// Made again at every start, once the tables and the counts are there: what a rank and a score's
// record cost in one trip to the database.
constexpr const char* functionsSql = R"sql(
-- A player's best on a board and how many players are ahead of it: those in higher 64 m steps, those
-- higher within its step, and those who reached an equal score first. No row when there is no best.
-- In PL/pgSQL, whose plans are kept from call to call.
CREATE OR REPLACE FUNCTION snowline_standing(p_board TEXT, p_player BIGINT, OUT best BIGINT, OUT ahead BIGINT)
  RETURNS SETOF record LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN QUERY SELECT s.score,
    (COALESCE((SELECT SUM(b.players) FROM score_buckets b WHERE b.board = p_board AND b.bucket > s.score / 64), 0)
    + COALESCE((SELECT SUM(c.players) FROM score_counts c WHERE c.board = p_board AND c.score > s.score
                AND c.score < (s.score / 64 + 1) * 64), 0)
    + (SELECT COUNT(*) FROM scores o WHERE o.board = p_board AND o.score = s.score AND o.reached_run < s.reached_run))::bigint
  FROM scores s WHERE s.board = p_board AND s.player_id = p_player;
END $$;
-- A device's player found (or made, when allowed) and a session recorded for it, past the cap the
-- player's oldest sessions ended: one trip. No row when the device is unknown and may not be made.
-- Two requests with one new secret: the one whose insert finds the other's waits for its commit and
-- then reads the player it made.
CREATE OR REPLACE FUNCTION snowline_start_session(p_secret TEXT, p_token TEXT, p_now BIGINT, p_expires BIGINT,
    p_may_create BOOLEAN, p_keep BIGINT, OUT player BIGINT, OUT created BOOLEAN)
  RETURNS SETOF record LANGUAGE plpgsql AS $$
BEGIN
  created := false;
  SELECT p.id INTO player FROM players p WHERE p.secret_hash = p_secret;
  IF NOT FOUND THEN
    IF NOT p_may_create THEN RETURN; END IF;
    INSERT INTO players(secret_hash, created_at) VALUES(p_secret, p_now)
      ON CONFLICT (secret_hash) DO NOTHING RETURNING id INTO player;
    created := FOUND;
    IF NOT created THEN
      SELECT p.id INTO player FROM players p WHERE p.secret_hash = p_secret;
      IF NOT FOUND THEN RAISE EXCEPTION 'the player of a device secret was not found'; END IF;
    END IF;
  END IF;
  INSERT INTO sessions(token_hash, player_id, created_at, expires_at) VALUES(p_token, player, p_now, p_expires);
  DELETE FROM sessions WHERE player_id = player AND token_hash IN (SELECT e.token_hash FROM sessions e
    WHERE e.player_id = player ORDER BY e.expires_at DESC, e.created_at DESC, e.token_hash OFFSET p_keep);
  RETURN NEXT;
END $$;
-- A run recorded and the player's best kept in one call, then where the player stands: one trip to
-- the database. The commit waits for the disk (the connection's default does not), so an answered
-- run is kept. Only a higher score takes the best's row lock, so runs that change nothing never queue
-- behind one another's commits.
CREATE OR REPLACE FUNCTION snowline_submit(p_board TEXT, p_player BIGINT, p_run TEXT, p_score BIGINT,
    p_now BIGINT, OUT duplicate BOOLEAN, OUT new_best BOOLEAN, OUT best BIGINT, OUT ahead BIGINT)
LANGUAGE plpgsql AS $$
DECLARE
  run_row BIGINT;
  kept BIGINT;
  changed BIGINT;
BEGIN
  PERFORM set_config('synchronous_commit', 'on', true);
  INSERT INTO runs(board, player_id, run_id, score, submitted_at) VALUES(p_board, p_player, p_run, p_score, p_now)
    ON CONFLICT DO NOTHING RETURNING id INTO run_row;
  duplicate := run_row IS NULL;
  new_best := false;
  IF NOT duplicate THEN
    SELECT s.score INTO kept FROM scores s WHERE s.board = p_board AND s.player_id = p_player;
    IF NOT FOUND OR kept < p_score THEN
      INSERT INTO scores(board, player_id, score, reached_at, reached_run)
        VALUES(p_board, p_player, p_score, p_now, run_row)
        ON CONFLICT (board, player_id) DO UPDATE SET score = EXCLUDED.score, reached_at = EXCLUDED.reached_at,
          reached_run = EXCLUDED.reached_run WHERE EXCLUDED.score > scores.score;
      GET DIAGNOSTICS changed = ROW_COUNT;
      new_best := changed > 0;
    END IF;
  END IF;
  SELECT st.best, st.ahead INTO best, ahead FROM snowline_standing(p_board, p_player) st;
END $$;
)sql";

// A statement's text and the name that Run looks it up by on a connection.
struct Prepared {
    const char* name;
    const char* sql;
};

// The callers read columns by position and pass parameters in the order $1, $2 and so on, so a
// change to a statement here needs the same change in the method that runs it. A session counts as
// valid while expires_at > now, and purge deletes the exact opposite, expires_at <= now: one
// expiring at 5000 is no longer found at 5000 and may be purged at 5000.
constexpr std::array<Prepared, 7> statements = {{
    {"start_session", "SELECT player, created FROM snowline_start_session($1, $2, $3, $4, $5, $6)"},
    {"find_session",
     "SELECT s.player_id, (SELECT MIN(e.created_at) FROM sessions e WHERE e.player_id = s.player_id AND "
     "e.expires_at > $2) FROM sessions s WHERE s.token_hash = $1 AND s.expires_at > $2"},
    {"set_name", "UPDATE players SET name = $2 WHERE id = $1"},
    {"submit", "SELECT duplicate, new_best, best, ahead FROM snowline_submit($1, $2, $3, $4, $5)"},
    {"standing", "SELECT best, ahead FROM snowline_standing($1, $2)"},
    {"top", "SELECT s.player_id, p.name, s.score FROM scores s JOIN players p ON p.id = s.player_id "
            "WHERE s.board = $1 ORDER BY s.score DESC, s.reached_run ASC LIMIT $2"},
    {"purge", "DELETE FROM sessions WHERE expires_at <= $1"},
}};

// Owns one libpq result.
class Result {
  public:
    explicit Result(PGresult* r) : r_(r) {}
    // A second owner would clear the same PGresult twice. Run can still return a Result by value,
    // since it is built directly in the caller's variable.
    Result(const Result&) = delete;
    ~Result() { PQclear(r_); }
    int Rows() const { return PQntuples(r_); }
    bool IsNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
    // Values arrive as text. A NULL comes back from libpq as an empty string and so reads as 0;
    // where that matters, ask IsNull first. A boolean is "t" or "f" and has to be read with Text.
    int64_t Int(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
    std::string Text(int row, int col) const {
        // Copies the bytes, because libpq's pointer is valid only until the result is cleared.
        return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
    }
    int Changes() const { return std::atoi(PQcmdTuples(r_)); }
    PGresult* get() const { return r_; }

  private:
    PGresult* r_;
};

} // namespace

struct PostgresStore::Connection {
    PGconn* pg = nullptr;
    // Set by Fail once libpq reports the connection lost; tells Release to delete it instead of
    // pooling it.
    bool broken = false;

    explicit Connection(const std::string& url) {
        // Blocks until connected, refused or timed out. The null case below is libpq failing to
        // allocate its connection object.
        pg = PQconnectdb(url.c_str());
        if (PQstatus(pg) != CONNECTION_OK) {
            std::string why = pg ? PQerrorMessage(pg) : "out of memory";
            // The destructor does not run for a constructor that throws, so the handle is freed
            // here, after its error text has been copied out.
            PQfinish(pg);
            while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
                why.pop_back();
            // libpq can quote parts of the address back; its password never goes into a log.
            throw StoreError("cannot connect to PostgreSQL: " + Secrets::Redact(why, url));
        }
    }
    ~Connection() { PQfinish(pg); }

    // Call it straight after the failed command: the reason is read from the connection, and the
    // next command would overwrite it. Clearing the failed result first does no harm.
    [[noreturn]] void Fail(const char* what) {
        // An error in a statement, such as a timeout, leaves the status OK and the connection goes
        // back to the pool. A connection that dropped while idle is noticed here too, by the call
        // that next uses it; that call fails and the connection is then replaced.
        if (PQstatus(pg) != CONNECTION_OK) broken = true;
        std::string why = PQerrorMessage(pg);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        throw StoreError(std::string(what) + ": " + why);
    }

    // Runs text without parameters (set-up, BEGIN, COMMIT); several statements are allowed.
    void Simple(const char* sql) {
        // With several statements in the text, PostgreSQL stops at the first that fails and PQexec
        // returns the last result, so this one status covers them all.
        PGresult* r = PQexec(pg, sql);
        ExecStatusType st = PQresultStatus(r);
        PQclear(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail("running a command");
    }

    // Prepared statements live in one database session, so every new connection needs this before
    // Run can use it. PostgreSQL resolves tables and functions while preparing, so both must exist
    // by then.
    void PrepareAll() {
        for (const Prepared& p : statements) {
            // No parameter types are given; the server infers them from how each $n is used.
            PGresult* r = PQprepare(pg, p.name, p.sql, 0, nullptr);
            ExecStatusType st = PQresultStatus(r);
            PQclear(r);
            if (st != PGRES_COMMAND_OK) Fail("preparing a query");
        }
    }

    // Runs a prepared statement with its parameters sent as text, in order from $1. The result is
    // the caller's to hold; a failure throws and leaves none.
    template <size_t N> Result Run(const char* name, const std::array<std::string, N>& params) {
        std::array<const char*, N> values{};
        // Points into the strings of params, which outlive the blocking call. An empty string is
        // sent as empty text, not as NULL.
        for (size_t i = 0; i < N; ++i)
            values[i] = params[i].c_str();
        PGresult* r = PQexecPrepared(pg, name, static_cast<int>(N), values.data(), nullptr, nullptr, 0);
        ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            // No Result owns it yet and Fail throws, so it has to be cleared here.
            PQclear(r);
            Fail("running a query");
        }
        return Result(r);
    }
};

// A pooled connection for the length of one store call; a broken one is dropped on return.
class PostgresStore::Lease {
  public:
    // When Acquire throws, no Lease exists and its destructor does not run, so nothing is released
    // that was never taken.
    explicit Lease(PostgresStore& s) : s_(s), c_(s.Acquire()) {}
    ~Lease() { s_.Release(c_); }
    Connection* operator->() { return c_; }
    Connection& operator*() { return *c_; }

  private:
    PostgresStore& s_;
    Connection* c_;
};

namespace {

// A transaction that waits for the disk at commit and rolls back unless committed.
class DurableTransaction {
  public:
    // Overrides the connection's synchronous_commit = off. SET LOCAL ends with the transaction, so
    // the connection returns to the pool with its usual setting.
    explicit DurableTransaction(PostgresStore::Connection& c) : c_(c) {
        c_.Simple("BEGIN; SET LOCAL synchronous_commit = on");
    }
    ~DurableTransaction() {
        // Calls libpq directly rather than Simple, which could throw from a destructor while
        // another exception is already under way.
        if (!done_) PQclear(PQexec(c_.pg, "ROLLBACK"));
    }
    void Commit() {
        // Set before the COMMIT, so one that fails is not followed by a ROLLBACK.
        done_ = true;
        c_.Simple("COMMIT");
    }

  private:
    PostgresStore::Connection& c_;
    bool done_ = false;
};

std::string Num(int64_t v) {
    return std::to_string(v);
}

std::optional<PlayerStanding> Standing(PostgresStore::Connection& c, const std::string& board,
                                       int64_t playerId) {
    // Columns are best, then ahead.
    Result r = c.Run<2>("standing", {board, Num(playerId)});
    // The player has no best on this board.
    if (r.Rows() == 0) return std::nullopt;
    // With 900, 900 and 700 on a board, the later of the two 900s has one player ahead and gets
    // rank 2; the 700 has two ahead and gets rank 3.
    return PlayerStanding{r.Int(0, 1) + 1, r.Int(0, 0)};
}

} // namespace

// Throws StoreError when connecting or any set-up step fails. The timeout is appended with "?" or
// "&" depending on whether the address already has parameters: one ending in /game becomes
// /game?connect_timeout=5, one ending in /game?sslmode=require gets &connect_timeout=5. A default
// statementTimeout gives statement_timeout = 1500, which PostgreSQL reads as milliseconds.
PostgresStore::PostgresStore(const std::string& url, const StoreSettings& settings)
    : url_(url), settings_(settings),
      // Commits of sessions do not wait for the disk, and no statement runs past the timeout.
      connectionSettingsSql_("SET synchronous_commit = off; SET statement_timeout = " +
                             std::to_string(settings.statementTimeout.count())) {
    // Without a bound, a connection to a database that is down waits for TCP to give up (minutes).
    if (url_.find("connect_timeout") == std::string::npos)
        url_ += std::string(url_.find('?') == std::string::npos ? "?" : "&") +
                "connect_timeout=" + std::to_string(connectTimeoutSeconds);
    auto* c = new Connection(url_);
    try {
        // Set-up notices ("already exists, skipping") are noise once a second instance starts.
        c->Simple("SET client_min_messages = warning");
        // Waits here while another instance sets up, so the check for score_buckets and the
        // creation that follows cannot interleave with another instance's.
        c->Simple(schemaLockSql);
        c->Simple(schemaSql);
        {
            // score_buckets is created in the same transaction that fills the counts and installs
            // the trigger, so its presence means all of that was committed. Counting the whole
            // scores table is thus done once per database, not at each start.
            Result r(PQexec(c->pg, "SELECT to_regclass('score_buckets') IS NULL"));
            if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) c->Fail("reading the schema");
            if (r.Text(0, 0) == "t") {
                c->Simple(countsSql);
                ServerLog::Info("store: counted the players of each score for ranks");
            }
        }
        c->Simple(functionsSql);
        c->Simple(schemaUnlockSql);
        // Applied after the set-up, so that counting a large scores table is not cut off by the
        // statement timeout.
        c->Simple(connectionSettingsSql_.c_str());
        // Has to follow functionsSql: several statements call the functions made there.
        c->PrepareAll();
    } catch (...) {
        // The store's destructor does not run when its constructor throws. Closing the connection
        // also ends its database session, which frees the advisory lock if it is still held.
        delete c;
        throw;
    }
    idle_.push_back(c);
    open_ = 1;
    ServerLog::Info("store: PostgreSQL %s (server version %d)", PQdb(c->pg), PQserverVersion(c->pg));
}

PostgresStore::~PostgresStore() {
    Close();
}

// Closes the idle connections; ones on lease are deleted by Release, which sees closed_. A second
// call finds idle_ empty, so the destructor may follow an explicit Close.
void PostgresStore::Close() {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    for (Connection* c : idle_)
        delete c;
    // Leaves open_ counting the connections still on lease: with 5 open and 3 idle it becomes 2,
    // and Release takes those off one by one.
    open_ -= static_cast<int>(idle_.size());
    idle_.clear();
}

// Hands out an idle connection, or opens one while fewer than maxConnections exist, or waits up to
// connectionWait for either. The caller must give it back through Release, which Lease does.
PostgresStore::Connection* PostgresStore::Acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!freed_.wait_for(lock, settings_.connectionWait,
                         [&] { return closed_ || !idle_.empty() || open_ < maxConnections; }))
        throw StoreError("no PostgreSQL connection came free in time");
    if (closed_) throw StoreError("the store is closed");
    if (!idle_.empty()) {
        // The most recently returned one is taken first.
        Connection* c = idle_.back();
        idle_.pop_back();
        return c;
    }
    // Reserves the slot before the lock is dropped, so threads opening connections at the same
    // time cannot together exceed maxConnections. open_ counts idle, leased and still-connecting
    // ones alike.
    ++open_;
    // Connecting can take seconds; without the lock, other threads can go on taking and returning
    // connections meanwhile.
    lock.unlock();
    try {
        auto* c = new Connection(url_);
        c->Simple(connectionSettingsSql_.c_str());
        c->PrepareAll();
        return c;
    } catch (...) {
        lock.lock();
        // Gives the reserved slot back and wakes a waiter, which may now try to open a connection
        // itself.
        --open_;
        freed_.notify_one();
        throw;
    }
}

void PostgresStore::Release(Connection* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (c->broken || closed_) {
        delete c;
        // A dropped connection frees its slot, so the waiter woken below can open a fresh one.
        --open_;
    } else {
        idle_.push_back(c);
    }
    freed_.notify_one();
}

// The SQL function does it all in one statement, so the player and the session are committed
// together or not at all. It runs under the connection's synchronous_commit = off, so the answer
// does not wait for the disk.
std::optional<StartedSession> PostgresStore::StartSession(const std::string& secretHash,
                                                          const std::string& tokenHash, int64_t nowMs,
                                                          int64_t expiresAtMs, bool mayCreate) {
    Lease c(*this);
    Result r = c->Run<6>("start_session", {secretHash, tokenHash, Num(nowMs), Num(expiresAtMs),
                                           mayCreate ? "t" : "f", Num(settings_.sessionsPerPlayer)});
    // No row means an unknown secret with mayCreate false.
    if (r.Rows() == 0) return std::nullopt;
    return StartedSession{r.Int(0, 0), r.Text(0, 1) == "t"};
}

std::optional<Session> PostgresStore::FindSession(const std::string& tokenHash, int64_t nowMs) {
    Lease c(*this);
    Result r = c->Run<2>("find_session", {tokenHash, Num(nowMs)});
    if (r.Rows() == 0) return std::nullopt;
    // The earliest start is never NULL here: the session just found is itself valid, so the
    // minimum covers at least one row.
    return Session{r.Int(0, 0), r.Int(0, 1)};
}

void PostgresStore::SetName(int64_t playerId, const std::string& name) {
    Lease c(*this);
    // Declared after the lease and so destroyed before it: if the update throws, the rollback
    // happens before the connection can go to another caller.
    DurableTransaction tx(*c);
    c->Run<2>("set_name", {Num(playerId), name});
    tx.Commit();
}

// Needs no DurableTransaction, since snowline_submit switches synchronous_commit on for its own
// transaction. A run sent again, say after a lost answer, comes back as a duplicate with newBest
// false but still with the current best and rank.
ScoreOutcome PostgresStore::SubmitScore(const ScoreSubmission& s) {
    Lease c(*this);
    Result r = c->Run<5>("submit", {s.board, Num(s.playerId), s.runId, Num(s.score), Num(s.nowMs)});
    // The function returns one row in any case; a NULL best means it found no score for the player
    // on this board.
    if (r.Rows() != 1 || r.IsNull(0, 2)) throw StoreError("a recorded score was not found again");
    ScoreOutcome out;
    out.duplicate = r.Text(0, 0) == "t";
    out.newBest = r.Text(0, 1) == "t";
    out.best = r.Int(0, 2);
    // The fourth column counts the players ahead, so a leader with 0 ahead has rank 1.
    out.rank = r.Int(0, 3) + 1;
    return out;
}

// Ranks are row positions from 1. The query orders equal scores by reached_run, the same tie rule
// as in snowline_standing, so both give tied players distinct ranks in the same order.
std::vector<BoardEntry> PostgresStore::Top(const std::string& board, int count) {
    Lease c(*this);
    Result r = c->Run<2>("top", {board, Num(count)});
    std::vector<BoardEntry> out;
    out.reserve(static_cast<size_t>(r.Rows()));
    for (int i = 0; i < r.Rows(); ++i)
        out.push_back(BoardEntry{i + 1, r.Int(i, 0), r.Text(i, 1), r.Int(i, 2)});
    return out;
}

std::optional<PlayerStanding> PostgresStore::StandingOf(const std::string& board, int64_t playerId) {
    Lease c(*this);
    return Standing(*c, board, playerId);
}

// Only clears space: find_session already ignores expired rows, so a purge that fails or is lost
// in a crash changes no answer, and a later one removes the same rows.
void PostgresStore::PurgeExpiredSessions(int64_t nowMs) {
    Lease c(*this);
    c->Run<1>("purge", {Num(nowMs)});
}

} // namespace sl::server
