/*
 * Answers the leaderboard calls from an SQLite file, doing the database work inside each call and
 * posting only the answer to the engine. The constructor opens the file and creates the tables.
 * StartGuestSession then finds or adds the player for the secret and keeps the id in player_,
 * which SetPlayerName and GetOwnRank require, while SubmitScore goes by the member id it is given.
 * A submitted score is first recorded in runs, which detects repeats, and then raises the player's
 * row in best. GetScores and RankOf both read best, in the same order.
 */
#include "online/EmbeddedLeaderboard.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

#include <charconv>
#include <sqlite3.h>

namespace sl {

namespace {

// The UNIQUE on runs is what makes a resent run detectable, and best.reached holds the seq of the
// run that set the score, so a smaller value means earlier. AUTOINCREMENT ids start at 1, which
// leaves 0 free to mean no session.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS players(id INTEGER PRIMARY KEY AUTOINCREMENT, secret TEXT UNIQUE NOT NULL,"
    " name TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS runs(seq INTEGER PRIMARY KEY AUTOINCREMENT, board TEXT NOT NULL,"
    " player INTEGER NOT NULL, run_id TEXT NOT NULL, score INTEGER NOT NULL, UNIQUE(board, player, run_id));"
    "CREATE TABLE IF NOT EXISTS best(board TEXT NOT NULL, player INTEGER NOT NULL, score INTEGER NOT NULL,"
    " reached INTEGER NOT NULL, PRIMARY KEY(board, player));"
    "CREATE INDEX IF NOT EXISTS best_rank ON best(board, score DESC, reached);";

// One prepared statement, finalised when it goes out of scope.
struct Statement {
    sqlite3_stmt* st = nullptr;
    Statement(sqlite3* db, const char* sql) {
        // Without a database st stays null, and Step then reports SQLITE_MISUSE, so callers take
        // their ordinary failure branch.
        if (db) sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    }
    ~Statement() { sqlite3_finalize(st); }
    Statement& Text(int i, const std::string& s) {
        // SQLITE_TRANSIENT makes SQLite copy the text, because a bound string may be a temporary
        // that is gone before Step runs.
        sqlite3_bind_text(st, i, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Int(int i, int64_t v) {
        sqlite3_bind_int64(st, i, v);
        return *this;
    }
    int Step() { return st ? sqlite3_step(st) : SQLITE_MISUSE; }
    int64_t Col(int i) const { return sqlite3_column_int64(st, i); }
    std::string ColText(int i) const {
        const unsigned char* t = sqlite3_column_text(st, i);
        return t ? reinterpret_cast<const char*>(t) : "";
    }
};

// The posted task owns the callback and the answer and holds no pointer to the leaderboard, so it
// can still run after the leaderboard is destroyed.
template <typename A> void Answer(std::function<void(const A&)> done, A a) {
    Engine::Get().Post([done = std::move(done), a = std::move(a)] {
        if (done) done(a);
    });
}

} // namespace

EmbeddedLeaderboard::EmbeddedLeaderboard(const std::string& dataDir, const std::string& deviceSecret) {
    db_ = OpenLeaderboardFile(dataDir);
    if (db_ && !Exec(kSchema)) Log::Warn("The leaderboard file could not be set up: %s", sqlite3_errmsg(db_));
    secret_ = deviceSecret.empty() ? DeviceSecret(db_) : deviceSecret;
}

EmbeddedLeaderboard::~EmbeddedLeaderboard() {
    sqlite3_close(db_);
}

bool EmbeddedLeaderboard::Exec(const char* sql) {
    return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string EmbeddedLeaderboard::Error(const char* what) const {
    return std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "the leaderboard file is not open");
}

void EmbeddedLeaderboard::StartGuestSession(std::function<void(const SessionAnswer&)> done) {
    SessionAnswer a;
    // A known secret makes the insert a no-op, so the id is read back with a SELECT rather than
    // taken from the last insert.
    Statement(db_, "INSERT OR IGNORE INTO players(secret) VALUES(?)").Text(1, secret_).Step();
    Statement find(db_, "SELECT id FROM players WHERE secret=?");
    find.Text(1, secret_);
    if (find.Step() == SQLITE_ROW) {
        a.ok = true;
        a.playerId = player_ = find.Col(0);
    } else {
        a.error = Error("the guest player could not be stored");
    }
    Answer(std::move(done), std::move(a));
}

void EmbeddedLeaderboard::SetPlayerName(const std::string& name,
                                        std::function<void(const NameAnswer&)> done) {
    NameAnswer a;
    if (!player_) {
        a.error = "no session: start a guest session first";
    } else if (!ValidPlayerName(name)) {
        a.error = kPlayerNameRule;
    } else {
        Statement st(db_, "UPDATE players SET name=? WHERE id=?");
        st.Text(1, name).Int(2, player_);
        if (st.Step() == SQLITE_DONE) {
            a.ok = true;
            a.name = name;
        } else {
            a.error = Error("the name could not be stored");
        }
    }
    Answer(std::move(done), std::move(a));
}

void EmbeddedLeaderboard::SubmitScore(const std::string& memberId, int64_t score, const std::string& board,
                                      const std::string& runId, std::function<void(const SubmitAnswer&)> done,
                                      const std::string&) {
    SubmitAnswer a;
    int64_t player = 0;
    // The whole text must be a number: "12a" stops at the "a", so end falls short and the id is
    // refused.
    auto [end, ec] = std::from_chars(memberId.data(), memberId.data() + memberId.size(), player);
    Statement known(db_, "SELECT 1 FROM players WHERE id=?");
    known.Int(1, player);
    if (memberId.empty() || ec != std::errc() || end != memberId.data() + memberId.size() ||
        known.Step() != SQLITE_ROW) {
        a.error = "no player with the id '" + memberId + "' on this device";
    } else if (score < 0) {
        a.error = "a score cannot be below 0";
    } else {
        // The run and the best score are committed together. If only the run were stored, sending
        // it again would count as a duplicate and the best score would never be raised.
        Exec("BEGIN");
        Statement run(db_, "INSERT OR IGNORE INTO runs(board, player, run_id, score) VALUES(?, ?, ?, ?)");
        // Runs with an empty id would collide with each other under the UNIQUE rule, and only the
        // player's first on a board would count.
        run.Text(1, board).Int(2, player).Text(3, runId.empty() ? NewRunId() : runId).Int(4, score);
        bool stored = run.Step() == SQLITE_DONE;
        // An ignored insert also ends in SQLITE_DONE, so only the change count of 0 reveals a
        // repeat. A repeat still succeeds and gets the current best and rank, with accepted false.
        a.duplicate = stored && sqlite3_changes(db_) == 0;
        if (stored && !a.duplicate) {
            // A better score takes the run's place in the order; an equal one keeps the earlier.
            Statement best(db_, "INSERT INTO best(board, player, score, reached) VALUES(?, ?, ?, ?)"
                                " ON CONFLICT(board, player) DO UPDATE SET score=excluded.score,"
                                " reached=excluded.reached WHERE excluded.score > best.score");
            // The last row id is still the run's seq here; it has to be read before the insert
            // into best replaces it.
            best.Text(1, board).Int(2, player).Int(3, score).Int(4, sqlite3_last_insert_rowid(db_));
            stored = best.Step() == SQLITE_DONE;
        }
        if (stored && Exec("COMMIT")) {
            a.ok = true;
            a.accepted = !a.duplicate;
            a.rank = RankOf(board, player, a.best);
        } else {
            // The message is taken before ROLLBACK, which would overwrite SQLite's last error.
            a.error = Error("the score could not be stored");
            Exec("ROLLBACK");
        }
    }
    Answer(std::move(done), std::move(a));
}

void EmbeddedLeaderboard::GetScores(const std::string& board, int count,
                                    std::function<void(const ScoreListAnswer&)> done) {
    ScoreListAnswer a;
    Statement st(db_, "SELECT b.player, p.name, b.score FROM best b JOIN players p ON p.id=b.player"
                      " WHERE b.board=? ORDER BY b.score DESC, b.reached ASC LIMIT ?");
    // SQLite treats a negative LIMIT as no limit, so a negative count is turned into 0 rows.
    st.Text(1, board).Int(2, count < 0 ? 0 : count);
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
        LeaderboardEntry e;
        e.rank = int32_t(a.entries.size() + 1);
        e.playerId = st.Col(0);
        e.name = st.ColText(1);
        e.score = st.Col(2);
        a.entries.push_back(std::move(e));
    }
    a.ok = rc == SQLITE_DONE;
    if (!a.ok) {
        // A read that fails midway drops the rows gathered so far, so a partial board is not
        // passed on.
        a.entries.clear();
        a.error = Error("the board could not be read");
    }
    Answer(std::move(done), std::move(a));
}

// The rank is one more than the number of rows ahead. With 900 reached at 2, 700 at 4 and 700 at
// 9, the last has two ahead and ranks 3. Without a row, score is left untouched.
int32_t EmbeddedLeaderboard::RankOf(const std::string& board, int64_t player, int64_t& score) {
    Statement mine(db_, "SELECT score, reached FROM best WHERE board=? AND player=?");
    mine.Text(1, board).Int(2, player);
    if (mine.Step() != SQLITE_ROW) return 0;
    score = mine.Col(0);
    Statement ahead(db_,
                    "SELECT COUNT(*) FROM best WHERE board=? AND (score > ? OR (score = ? AND reached < ?))");
    ahead.Text(1, board).Int(2, score).Int(3, score).Int(4, mine.Col(1));
    return ahead.Step() == SQLITE_ROW ? int32_t(ahead.Col(0) + 1) : 0;
}

void EmbeddedLeaderboard::GetOwnRank(const std::string& board, std::function<void(const RankAnswer&)> done) {
    RankAnswer a;
    if (!player_) {
        a.error = "no session: start a guest session first";
    } else {
        // Having no score on the board is not an error: the answer is ok with rank 0 and ranked
        // false.
        a.ok = true;
        a.rank = RankOf(board, player_, a.score);
        a.ranked = a.rank > 0;
    }
    Answer(std::move(done), std::move(a));
}

} // namespace sl
