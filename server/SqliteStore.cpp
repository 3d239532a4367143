/*
 * Stores players, sessions, runs and best scores in one SQLite file, and works out ranks from
 * tallies that triggers keep. The constructor sets WAL mode and creates the tables before other
 * queries are prepared against them. Writes hold writerMutex_ and use writer_; reads lease a
 * pooled connection, so they can go on beside a write. A submitted score passes through a shared
 * queue, is written with its batch, and then has its rank read through a reader. After Close,
 * reads and writes throw StoreError.
 */
#include "server/SqliteStore.h"

#include "server/ServerLog.h"

#include <array>
#include <sqlite3.h>

namespace sl::server {
namespace {

// How long a statement waits for a lock held by another connection, such as a second process on
// the same file, before it fails.
constexpr int busyTimeoutMs = 5000;

// These statements run at each start, and IF NOT EXISTS means an edited table or trigger does not
// reach a file that already has one of that name. score / 64 is integer division: when a best goes
// from 100 to 130, the update trigger takes a player from score 100 and bucket 1 and adds one to
// score 130 and bucket 2.
constexpr const char* schemaSql = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id INTEGER PRIMARY KEY,
  secret_hash TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  player_id INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS sessions_player ON sessions(player_id, expires_at);
CREATE INDEX IF NOT EXISTS sessions_expiry ON sessions(expires_at);
CREATE TABLE IF NOT EXISTS runs (
  id INTEGER PRIMARY KEY,
  board TEXT NOT NULL,
  player_id INTEGER NOT NULL,
  run_id TEXT NOT NULL,
  score INTEGER NOT NULL,
  submitted_at INTEGER NOT NULL,
  UNIQUE (board, player_id, run_id));
CREATE TABLE IF NOT EXISTS scores (
  board TEXT NOT NULL,
  player_id INTEGER NOT NULL,
  score INTEGER NOT NULL,
  reached_at INTEGER NOT NULL,
  reached_run INTEGER NOT NULL,
  PRIMARY KEY (board, player_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS scores_rank ON scores(board, score DESC, reached_run);
-- How many players hold each best on each board, and each 64 m step of bests, kept by triggers in the
-- transaction that changes a best: a rank sums the steps above the player's and the scores above it
-- within its step, a few dozen rows whatever the number of players.
CREATE TABLE IF NOT EXISTS score_counts (
  board TEXT NOT NULL,
  score INTEGER NOT NULL,
  players INTEGER NOT NULL,
  PRIMARY KEY (board, score)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS score_buckets (
  board TEXT NOT NULL,
  bucket INTEGER NOT NULL,
  players INTEGER NOT NULL,
  PRIMARY KEY (board, bucket)) WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS score_counts_insert AFTER INSERT ON scores BEGIN
  INSERT INTO score_counts(board, score, players) VALUES(NEW.board, NEW.score, 1)
    ON CONFLICT(board, score) DO UPDATE SET players = players + 1;
  INSERT INTO score_buckets(board, bucket, players) VALUES(NEW.board, NEW.score / 64, 1)
    ON CONFLICT(board, bucket) DO UPDATE SET players = players + 1;
END;
CREATE TRIGGER IF NOT EXISTS score_counts_update AFTER UPDATE OF board, score ON scores
WHEN OLD.board IS NOT NEW.board OR OLD.score IS NOT NEW.score BEGIN
  UPDATE score_counts SET players = players - 1 WHERE board = OLD.board AND score = OLD.score;
  DELETE FROM score_counts WHERE board = OLD.board AND score = OLD.score AND players <= 0;
  UPDATE score_buckets SET players = players - 1 WHERE board = OLD.board AND bucket = OLD.score / 64;
  DELETE FROM score_buckets WHERE board = OLD.board AND bucket = OLD.score / 64 AND players <= 0;
  INSERT INTO score_counts(board, score, players) VALUES(NEW.board, NEW.score, 1)
    ON CONFLICT(board, score) DO UPDATE SET players = players + 1;
  INSERT INTO score_buckets(board, bucket, players) VALUES(NEW.board, NEW.score / 64, 1)
    ON CONFLICT(board, bucket) DO UPDATE SET players = players + 1;
END;
CREATE TRIGGER IF NOT EXISTS score_counts_delete AFTER DELETE ON scores BEGIN
  UPDATE score_counts SET players = players - 1 WHERE board = OLD.board AND score = OLD.score;
  DELETE FROM score_counts WHERE board = OLD.board AND score = OLD.score AND players <= 0;
  UPDATE score_buckets SET players = players - 1 WHERE board = OLD.board AND bucket = OLD.score / 64;
  DELETE FROM score_buckets WHERE board = OLD.board AND bucket = OLD.score / 64 AND players <= 0;
END;
)sql";

// A database made before the counts gets them from the scores, in the transaction that makes them.
constexpr const char* fillCountsSql = R"sql(
DELETE FROM score_counts;
DELETE FROM score_buckets;
INSERT INTO score_counts(board, score, players) SELECT board, score, COUNT(*) FROM scores GROUP BY board, score;
INSERT INTO score_buckets(board, bucket, players)
  SELECT board, score / 64, SUM(players) FROM score_counts GROUP BY board, score / 64;
)sql";

// Indexes stmtSql and each connection's statement cache, so the order must match the SQL texts.
// StmtCount stays last because it sizes both arrays.
enum Stmt {
    Begin,
    Commit,
    Rollback,
    SyncFull,
    SyncNormal,
    InsertPlayer,
    PlayerBySecret,
    InsertSession,
    TrimSessions,
    FindSessionQ,
    SetNameQ,
    InsertRun,
    UpsertBest,
    BestOf,
    Ahead,
    TopQ,
    Purge,
    StmtCount
};

// TrimSessions keeps the ?2 sessions that expire last: with ?2 = 3 and five sessions, OFFSET skips
// three and two are deleted (LIMIT -1 is no limit). Ahead, for score 130, adds the buckets above 2
// (scores from 192), the scores 131 to 191 from score_counts, and equal scores with a lower
// reached_run. UpsertBest needs a strictly higher score, so repeating a best keeps its earlier
// place among ties.
constexpr std::array<const char*, StmtCount> stmtSql = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "PRAGMA synchronous=FULL",
    "PRAGMA synchronous=NORMAL",
    "INSERT INTO players(secret_hash, created_at) VALUES(?1, ?2) ON CONFLICT(secret_hash) DO NOTHING",
    "SELECT id FROM players WHERE secret_hash = ?1",
    "INSERT INTO sessions(token_hash, player_id, created_at, expires_at) VALUES(?1, ?2, ?3, ?4)",
    "DELETE FROM sessions WHERE player_id = ?1 AND token_hash IN (SELECT token_hash FROM sessions WHERE "
    "player_id = ?1 ORDER BY expires_at DESC, created_at DESC, token_hash LIMIT -1 OFFSET ?2)",
    "SELECT s.player_id, (SELECT MIN(e.created_at) FROM sessions e WHERE e.player_id = s.player_id AND "
    "e.expires_at > ?2) FROM sessions s WHERE s.token_hash = ?1 AND s.expires_at > ?2",
    "UPDATE players SET name = ?2 WHERE id = ?1",
    "INSERT INTO runs(board, player_id, run_id, score, submitted_at) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT DO NOTHING",
    "INSERT INTO scores(board, player_id, score, reached_at, reached_run) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(board, player_id) DO UPDATE SET score = excluded.score, reached_at = excluded.reached_at, "
    "reached_run = excluded.reached_run WHERE excluded.score > scores.score",
    "SELECT score, reached_run FROM scores WHERE board = ?1 AND player_id = ?2",
    "SELECT COALESCE((SELECT SUM(players) FROM score_buckets WHERE board = ?1 AND bucket > ?2 / 64), 0) + "
    "COALESCE((SELECT SUM(players) FROM score_counts WHERE board = ?1 AND score > ?2 AND score < (?2 / 64 + "
    "1) * "
    "64), 0) + (SELECT COUNT(*) FROM scores WHERE board = ?1 AND score = ?2 AND reached_run < ?3)",
    "SELECT s.player_id, p.name, s.score FROM scores s JOIN players p ON p.id = s.player_id "
    "WHERE s.board = ?1 ORDER BY s.score DESC, s.reached_run ASC LIMIT ?2",
    "DELETE FROM sessions WHERE expires_at <= ?1",
};

// Call this before anything else uses db, since another call could replace the message. A null db
// means the handle could not be allocated.
[[noreturn]] void Fail(sqlite3* db, const char* what) {
    throw StoreError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

bool HasTable(sqlite3* db, const char* name) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &s,
                           nullptr) != SQLITE_OK)
        Fail(db, "reading the schema");
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(db, "reading the schema");
    return rc == SQLITE_ROW;
}

} // namespace

// One SQLite handle with its own prepared statements. SQLITE_OPEN_NOMUTEX turns off SQLite's lock
// on the connection, so one thread at a time may use it: writerMutex_ sees to that for the writer,
// a ReaderLease for readers.
struct SqliteStore::Connection {
    sqlite3* db = nullptr;
    std::array<sqlite3_stmt*, StmtCount> stmts{};

    explicit Connection(const std::string& path) {
        int rc = sqlite3_open_v2(path.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        // SQLite can return a handle even when opening fails, and no destructor runs after a
        // throwing constructor, so it is closed here once its message is copied.
        if (rc != SQLITE_OK) {
            std::string why = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw StoreError("cannot open " + path + ": " + why);
        }
        sqlite3_busy_timeout(db, busyTimeoutMs);
    }
    ~Connection() {
        // Statements go first, because sqlite3_close refuses a connection that still has some.
        // Finalizing a null one does nothing.
        for (sqlite3_stmt* s : stmts)
            sqlite3_finalize(s);
        sqlite3_close(db);
    }

    void Exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail(db, "setting up the database");
    }

    // Prepares on first use, then returns the same statement each time. Two live Query objects for
    // one Stmt on one connection would therefore disturb each other.
    sqlite3_stmt* Get(Stmt which) {
        if (!stmts[which] && sqlite3_prepare_v3(db, stmtSql[which], -1, SQLITE_PREPARE_PERSISTENT,
                                                &stmts[which], nullptr) != SQLITE_OK)
            Fail(db, "preparing a query");
        return stmts[which];
    }
};

namespace {

// One use of a prepared statement: binds, steps, and resets it when it goes out of scope.
class Query {
  public:
    Query(SqliteStore::Connection& c, Stmt which) : db_(c.db), stmt_(c.Get(which)) {}
    // The reset ends the statement's read, so an idle pooled reader does not hold an old WAL
    // snapshot; clearing the bindings keeps values out of the next use.
    ~Query() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Query& Bind(int i, int64_t v) {
        if (sqlite3_bind_int64(stmt_, i, v) != SQLITE_OK) Fail(db_, "binding a value");
        return *this;
    }
    Query& Bind(int i, const std::string& v) {
        if (sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            Fail(db_, "binding a value");
        return *this;
    }
    // True while a row is there to read.
    bool Step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(db_, "running a query");
    }
    void Run() { Step(); }
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::string Text(int col) const {
        const unsigned char* t = sqlite3_column_text(stmt_, col);
        return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt_, col))
                 : std::string();
    }
    // Rows changed by the last INSERT, UPDATE or DELETE itself, without those its triggers
    // changed. Read it before the next write.
    int Changes() const { return sqlite3_changes(db_); }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// A write transaction that rolls back unless committed.
class Transaction {
  public:
    // BEGIN IMMEDIATE takes the write lock up front, so any wait for another process comes here
    // and not halfway through the work.
    explicit Transaction(SqliteStore::Connection& c) : c_(c) { Query(c_, Begin).Run(); }
    ~Transaction() {
        if (!done_) sqlite3_exec(c_.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        // Stmt:: is needed because plain Commit names this method. If COMMIT throws, done_ stays
        // false and the destructor rolls back.
        Query(c_, Stmt::Commit).Run();
        done_ = true;
    }

  private:
    SqliteStore::Connection& c_;
    bool done_ = false;
};

// Scores take a durable commit; the connection goes back to NORMAL for sessions afterwards.
class DurableCommits {
  public:
    explicit DurableCommits(SqliteStore::Connection& c) : c_(c) { Query(c_, SyncFull).Run(); }
    ~DurableCommits() { sqlite3_exec(c_.db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr); }

  private:
    SqliteStore::Connection& c_;
};

} // namespace

SqliteStore::SqliteStore(const std::string& path, const StoreSettings& settings)
    : path_(path), settings_(settings) {
    // Readers open path again, and with an empty path or :memory: each connection would get a
    // separate database, without the writer's rows.
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0)
        throw StoreError("--db needs the path of a SQLite file (readers and the writer share it)");
    writer_ = new Connection(path);
    try {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(writer_->db, "PRAGMA journal_mode=WAL", -1, &s, nullptr) != SQLITE_OK)
            Fail(writer_->db, "setting WAL mode");
        std::string mode = sqlite3_step(s) == SQLITE_ROW
                               ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                               : std::string();
        sqlite3_finalize(s);
        if (mode != "wal")
            throw StoreError("cannot put " + path + " in WAL mode (it answered '" + mode + "')");
        writer_->Exec("PRAGMA synchronous=NORMAL");
        // One transaction, so an instance that starts beside this one sees the tables whole.
        writer_->Exec("BEGIN IMMEDIATE");
        // Asked before schemaSql, which creates the table and would hide that it was missing. On a
        // new file the refill simply finds no scores.
        bool countsMissing = !HasTable(writer_->db, "score_buckets");
        // Whatever kept counts before is made again beside the tables.
        if (countsMissing)
            writer_->Exec(
                "DROP TRIGGER IF EXISTS score_counts_insert; DROP TRIGGER IF EXISTS score_counts_update; "
                "DROP TRIGGER IF EXISTS score_counts_delete");
        writer_->Exec(schemaSql);
        if (countsMissing) {
            writer_->Exec(fillCountsSql);
            ServerLog::Info("store: counted the players of each score for ranks");
        }
        writer_->Exec("COMMIT");
    } catch (...) {
        // The destructor does not run when a constructor throws, so writer_ is freed here. Closing
        // it also rolls back an open transaction.
        delete writer_;
        writer_ = nullptr;
        throw;
    }
    ServerLog::Info("store: SQLite file %s in WAL mode", path.c_str());
}

SqliteStore::~SqliteStore() {
    Close();
}

// Takes writerMutex_ first, then readersMutex_, and clears writer_ under both, so holding either
// is enough to check it. allReaders_ includes leased connections, so reads must have finished
// before this is called. A second call finds nothing to delete, which lets the destructor call it
// again.
void SqliteStore::Close() {
    std::lock_guard<std::mutex> w(writerMutex_);
    std::lock_guard<std::mutex> r(readersMutex_);
    for (Connection* c : allReaders_)
        delete c;
    allReaders_.clear();
    idleReaders_.clear();
    // The last connection to close checkpoints the write-ahead log into the file and removes it.
    delete writer_;
    writer_ = nullptr;
}

// Reuses the connection returned last and opens a new one only when none is idle, so the pool
// grows with the number of simultaneous reads and shrinks only in Close.
SqliteStore::Connection* SqliteStore::AcquireReader() {
    {
        std::lock_guard<std::mutex> lock(readersMutex_);
        if (!writer_) throw StoreError("the store is closed");
        if (!idleReaders_.empty()) {
            Connection* c = idleReaders_.back();
            idleReaders_.pop_back();
            return c;
        }
    }
    auto* c = new Connection(path_);
    std::lock_guard<std::mutex> lock(readersMutex_);
    allReaders_.push_back(c);
    return c;
}

void SqliteStore::ReleaseReader(Connection* c) {
    std::lock_guard<std::mutex> lock(readersMutex_);
    idleReaders_.push_back(c);
}

// Borrows a reader for one scope. Declare it before the Query that uses it: locals are destroyed
// in reverse order, so the statement is reset before another thread can take the connection.
class SqliteStore::ReaderLease {
  public:
    explicit ReaderLease(SqliteStore& s) : s_(s), c_(s.AcquireReader()) {}
    ~ReaderLease() { s_.ReleaseReader(c_); }
    Connection& operator*() { return *c_; }

  private:
    SqliteStore& s_;
    Connection* c_;
};

namespace {

// The rank is the number of players ahead plus one, so the leader gets 1. Empty when the player
// has no score on the board.
std::optional<PlayerStanding> Standing(SqliteStore::Connection& c, const std::string& board,
                                       int64_t playerId) {
    int64_t score = 0, reachedRun = 0;
    {
        Query best(c, BestOf);
        best.Bind(1, board).Bind(2, playerId);
        if (!best.Step()) return std::nullopt;
        score = best.Int(0);
        reachedRun = best.Int(1);
    }
    Query ahead(c, Ahead);
    ahead.Bind(1, board).Bind(2, score).Bind(3, reachedRun);
    ahead.Step();
    return PlayerStanding{ahead.Int(0) + 1, score};
}

} // namespace

std::optional<StartedSession> SqliteStore::StartSession(const std::string& secretHash,
                                                        const std::string& tokenHash, int64_t nowMs,
                                                        int64_t expiresAtMs, bool mayCreate) {
    std::lock_guard<std::mutex> lock(writerMutex_);
    if (!writer_) throw StoreError("the store is closed");
    Connection& c = *writer_;
    Transaction tx(c);
    StartedSession started;
    if (mayCreate) {
        Query insert(c, InsertPlayer);
        insert.Bind(1, secretHash).Bind(2, nowMs).Run();
        // The insert is skipped when the secret already exists, so zero changes means a returning
        // player. Either way the id is looked up below.
        started.created = insert.Changes() > 0;
    }
    {
        Query find(c, PlayerBySecret);
        find.Bind(1, secretHash);
        if (!find.Step()) {
            if (!mayCreate) return std::nullopt;
            throw StoreError("a new player was not found again");
        }
        started.playerId = find.Int(0);
    }
    Query(c, InsertSession)
        .Bind(1, tokenHash)
        .Bind(2, started.playerId)
        .Bind(3, nowMs)
        .Bind(4, expiresAtMs)
        .Run();
    // Runs after the insert, so the new session counts towards the limit and those that expire
    // soonest are dropped.
    Query(c, TrimSessions).Bind(1, started.playerId).Bind(2, settings_.sessionsPerPlayer).Run();
    tx.Commit();
    return started;
}

// Empty for an unknown or expired token. The second value is when the player's oldest live session
// was created, which may not be this one.
std::optional<Session> SqliteStore::FindSession(const std::string& tokenHash, int64_t nowMs) {
    ReaderLease lease(*this);
    Query q(*lease, FindSessionQ);
    q.Bind(1, tokenHash).Bind(2, nowMs);
    if (!q.Step()) return std::nullopt;
    return Session{q.Int(0), q.Int(1)};
}

void SqliteStore::SetName(int64_t playerId, const std::string& name) {
    std::lock_guard<std::mutex> lock(writerMutex_);
    if (!writer_) throw StoreError("the store is closed");
    Query(*writer_, SetNameQ).Bind(1, playerId).Bind(2, name).Run();
}

ScoreOutcome SqliteStore::SubmitScore(const ScoreSubmission& s) {
    ScoreOutcome out;
    // The queue points at this stack object. That holds because the thread cannot leave the loop
    // until the object is marked done.
    PendingScore me{&s, &out, false, nullptr};
    {
        // The first waiter to find no commit under way commits everything queued so far, itself included.
        std::unique_lock<std::mutex> lock(queueMutex_);
        queue_.push_back(&me);
        while (!me.done) {
            if (committing_) {
                queueDone_.wait(lock);
                continue;
            }
            committing_ = true;
            std::vector<PendingScore*> batch;
            batch.swap(queue_);
            // Others can queue during the commit. If B and C arrive while A commits, they wait;
            // then whichever wakes first takes both in one batch, and the other finds itself done.
            lock.unlock();
            // An exception leaving the loop here would keep committing_ true and the waiters
            // waiting. Instead the whole batch gets the error, and each caller rethrows it.
            std::exception_ptr error;
            try {
                CommitScores(batch);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            for (PendingScore* p : batch) {
                p->error = error;
                p->done = true;
            }
            committing_ = false;
            queueDone_.notify_all();
        }
    }
    if (me.error) std::rethrow_exception(me.error);
    // The rank is read after the commit, off the writer, so other writes need not wait for it.
    std::optional<PlayerStanding> standing = StandingOf(s.board, s.playerId);
    if (!standing) throw StoreError("a recorded score was not found again");
    // The stored best, not this run's score: after a best of 500, a run of 300 reports 500 and its
    // rank.
    out.best = standing->score;
    out.rank = standing->rank;
    return out;
}

void SqliteStore::CommitScores(const std::vector<PendingScore*>& batch) {
    std::lock_guard<std::mutex> lock(writerMutex_);
    if (!writer_) throw StoreError("the store is closed");
    Connection& c = *writer_;
    DurableCommits durable(c);
    Transaction tx(c);
    for (PendingScore* p : batch) {
        const ScoreSubmission& s = *p->submission;
        Query run(c, InsertRun);
        run.Bind(1, s.board).Bind(2, s.playerId).Bind(3, s.runId).Bind(4, s.score).Bind(5, s.nowMs).Run();
        // The UNIQUE key on runs makes a resent run insert nothing, even within one batch, since a
        // transaction sees its own rows.
        p->outcome->duplicate = run.Changes() == 0;
        if (p->outcome->duplicate) continue;
        // Read only after a real insert, as a skipped one leaves an earlier row's id here. The id
        // breaks ties between equal scores.
        int64_t runRow = sqlite3_last_insert_rowid(c.db);
        Query best(c, UpsertBest);
        best.Bind(1, s.board).Bind(2, s.playerId).Bind(3, s.score).Bind(4, s.nowMs).Bind(5, runRow).Run();
        p->outcome->newBest = best.Changes() > 0;
    }
    tx.Commit();
}

// Ranks are row positions, so equal scores get different ranks, in the same reached_run order that
// Ahead counts by.
std::vector<BoardEntry> SqliteStore::Top(const std::string& board, int count) {
    ReaderLease lease(*this);
    Query q(*lease, TopQ);
    q.Bind(1, board).Bind(2, count);
    std::vector<BoardEntry> out;
    out.reserve(static_cast<size_t>(count));
    while (q.Step())
        out.push_back(BoardEntry{static_cast<int64_t>(out.size()) + 1, q.Int(0), q.Text(1), q.Int(2)});
    return out;
}

std::optional<PlayerStanding> SqliteStore::StandingOf(const std::string& board, int64_t playerId) {
    ReaderLease lease(*this);
    return Standing(*lease, board, playerId);
}

// Removes sessions whose expires_at has been reached, which FindSession already ignores at the
// same nowMs.
void SqliteStore::PurgeExpiredSessions(int64_t nowMs) {
    std::lock_guard<std::mutex> lock(writerMutex_);
    if (!writer_) throw StoreError("the store is closed");
    Query(*writer_, Purge).Bind(1, nowMs).Run();
}

} // namespace sl::server
