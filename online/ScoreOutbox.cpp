#include "online/ScoreOutbox.h"

#include "engine/core/Log.h"

#include <sqlite3.h>

namespace sl {

namespace {
constexpr const char* kOutboxSchema =
    "CREATE TABLE IF NOT EXISTS outbox(run_id TEXT PRIMARY KEY, board TEXT NOT NULL,"
    " score INTEGER NOT NULL, seq INTEGER NOT NULL);";
} // namespace

ScoreOutbox::ScoreOutbox(sqlite3* db) : db_(db) {
    if (db_) sqlite3_exec(db_, kOutboxSchema, nullptr, nullptr, nullptr);
}

std::vector<KeptScore> ScoreOutbox::Load() const {
    std::vector<KeptScore> kept;
    Read(db_, kept);
    return kept;
}

bool ScoreOutbox::Read(sqlite3* db, std::vector<KeptScore>& kept) {
    kept.clear();
    if (!db) return false;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='outbox'",
                                -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    const bool hasTable = rc == SQLITE_ROW && sqlite3_column_int(st, 0) > 0;
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) return false;
    if (!hasTable) return true;
    if (sqlite3_prepare_v2(db, "SELECT run_id, board, score FROM outbox ORDER BY seq", -1, &st, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* runId = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const auto* board = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        // A row without its run or board cannot be sent; the others still are.
        if (runId && board) kept.push_back({runId, board, sqlite3_column_int64(st, 2)});
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

void ScoreOutbox::Keep(const KeptScore& k) {
    sqlite3_stmt* st = nullptr;
    if (db_ && sqlite3_prepare_v2(db_,
                                  "INSERT OR IGNORE INTO outbox(run_id, board, score, seq)"
                                  " VALUES(?, ?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM outbox))",
                                  -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, k.runId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, k.board.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 3, k.score);
        if (sqlite3_step(st) != SQLITE_DONE)
            Log::Warn("Leaderboard: the score could not be kept: %s", sqlite3_errmsg(db_));
    }
    sqlite3_finalize(st);
}

void ScoreOutbox::Drop(const std::string& runId) {
    sqlite3_stmt* st = nullptr;
    if (db_ && sqlite3_prepare_v2(db_, "DELETE FROM outbox WHERE run_id=?", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, runId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
}

int ScoreOutbox::Count() const {
    int n = 0;
    sqlite3_stmt* st = nullptr;
    if (db_ && sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM outbox", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
}

} // namespace sl
