/*
 * Queues scores for the server in an SQLite table, with a list in memory as the fallback while the
 * file refuses writes. Keep tries the table first, Flush moves waiting scores into it in order,
 * and Drop removes a run from both places. The run id is the table's primary key, so writing a run
 * twice leaves one row. Read and Write are static and take a database handle, so they work without
 * an outbox object.
 */
#include "online/ScoreOutbox.h"

#include "engine/core/Log.h"
#include "online/LeaderboardWire.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace sl {

namespace {
constexpr const char* kOutboxSchema =
    "CREATE TABLE IF NOT EXISTS outbox(run_id TEXT PRIMARY KEY, board TEXT NOT NULL,"
    " score INTEGER NOT NULL, seq INTEGER NOT NULL, record TEXT);";
// A file written before scores carried their run's record gets the column (an error when it has it).
constexpr const char* kRecordColumn = "ALTER TABLE outbox ADD COLUMN record TEXT;";

// Can be run repeatedly: the first statement does nothing when the table exists, and the second
// fails without effect when the column does. Results are ignored here because a table that could
// not be made shows up as a failed prepare in Write.
void MakeTable(sqlite3* db) {
    sqlite3_exec(db, kOutboxSchema, nullptr, nullptr, nullptr);
    sqlite3_exec(db, kRecordColumn, nullptr, nullptr, nullptr);
}
} // namespace

std::string SubmitBody(const KeptScore& k) {
    nlohmann::json body = {{LeaderboardWire::kBoard, k.board},
                           {LeaderboardWire::kScore, k.score},
                           {LeaderboardWire::kRunId, k.runId}};
    // The field is left out, not sent as an empty string, when the run has no record.
    if (!k.record.empty()) body[LeaderboardWire::kRecord] = k.record;
    return body.dump();
}

ScoreOutbox::ScoreOutbox(sqlite3* db) : db_(db) {
    if (db_) MakeTable(db_);
}

std::vector<KeptScore> ScoreOutbox::Load() const {
    std::vector<KeptScore> kept;
    Read(db_, kept);
    return kept;
}

// A file without the table is a success with an empty list. If stepping fails midway the answer is
// false, but kept still holds the rows read so far, and Load returns them.
bool ScoreOutbox::Read(sqlite3* db, std::vector<KeptScore>& kept) {
    kept.clear();
    if (!db) return false;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='outbox'",
                                -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    const bool hasTable = rc == SQLITE_ROW && sqlite3_column_int(st, 0) > 0;
    sqlite3_finalize(st);
    // COUNT gives one row even when it finds nothing, so a result without a row means the file
    // could not be read, not that the table is missing.
    if (rc != SQLITE_ROW) return false;
    if (!hasTable) return true;
    // A file of an older game has no record column: its scores are read without records.
    bool withRecord = sqlite3_prepare_v2(db, "SELECT run_id, board, score, record FROM outbox ORDER BY seq",
                                         -1, &st, nullptr) == SQLITE_OK;
    if (!withRecord) {
        sqlite3_finalize(st);
        st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT run_id, board, score FROM outbox ORDER BY seq", -1, &st,
                               nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return false;
        }
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // SQLite owns these texts and may free them at the next step, so they are copied into the
        // KeptScore within this pass.
        const auto* runId = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const auto* board = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        // A row without its run or board cannot be sent; the others still are.
        const auto* record = withRecord ? reinterpret_cast<const char*>(sqlite3_column_text(st, 3)) : nullptr;
        if (runId && board) kept.push_back({runId, board, sqlite3_column_int64(st, 2), record ? record : ""});
    }
    sqlite3_finalize(st);
    // Any code but SQLITE_DONE means the loop ended on an error and the list may be incomplete.
    return rc == SQLITE_DONE;
}

// True means the run is in the file, not that a row was added: an ignored duplicate also ends in
// SQLITE_DONE. The new row's seq is one past the highest present, so rows 3 and 4 are followed by
// 5, and an empty table starts at 1.
bool ScoreOutbox::Write(sqlite3* db, const KeptScore& k) {
    if (!db) return false;
    sqlite3_stmt* st = nullptr;
    bool written = false;
    if (sqlite3_prepare_v2(db,
                           "INSERT OR IGNORE INTO outbox(run_id, board, score, seq, record)"
                           " VALUES(?, ?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM outbox), ?)",
                           -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, k.runId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, k.board.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 3, k.score);
        if (k.record.empty())
            sqlite3_bind_null(st, 4);
        else
            sqlite3_bind_text(st, 4, k.record.c_str(), int(k.record.size()), SQLITE_TRANSIENT);
        written = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    return written;
}

bool ScoreOutbox::Keep(const KeptScore& k) {
    // Behind one waiting already, so the file keeps the order they were made in.
    if (unwritten_.empty() && Write(db_, k)) return true;
    // A run already waiting is not added again, and the answer is still false because it is in
    // memory only.
    for (const KeptScore& u : unwritten_)
        if (u.runId == k.runId) return false;
    // Warns for the first waiting score alone; the next warning can come only after the list has
    // been emptied.
    if (unwritten_.empty())
        Log::Warn("Leaderboard: the score cannot be written to the leaderboard file now (%s); it is kept "
                  "in memory and written as soon as the file can take it",
                  db_ ? sqlite3_errmsg(db_) : "the file is not open");
    unwritten_.push_back(k);
    return false;
}

bool ScoreOutbox::Flush() {
    if (unwritten_.empty() || !db_) return unwritten_.empty();
    // The table may not have been made yet if the file was held from the start.
    MakeTable(db_);
    size_t written = 0;
    // Stops at the first failure, so what was written is the front of the list. If the third of
    // three fails, the first two are erased, the third stays first in line and the result is
    // false.
    while (written < unwritten_.size() && Write(db_, unwritten_[written]))
        ++written;
    unwritten_.erase(unwritten_.begin(), unwritten_.begin() + std::ptrdiff_t(written));
    if (written > 0 && unwritten_.empty())
        Log::Info("Leaderboard: %d score(s) kept in memory are written to the leaderboard file",
                  int(written));
    return unwritten_.empty();
}

void ScoreOutbox::Drop(const std::string& runId) {
    std::erase_if(unwritten_, [&](const KeptScore& k) { return k.runId == runId; });
    sqlite3_stmt* st = nullptr;
    // A row that stays (the file is held) is sent again at the next start; the run id counts it once.
    if (db_ && sqlite3_prepare_v2(db_, "DELETE FROM outbox WHERE run_id=?", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, runId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
    }
    // Finalizing a null statement does nothing, so this also covers a null file and a failed
    // prepare.
    sqlite3_finalize(st);
}

// A file that is null or cannot be read adds 0, leaving the scores in memory; two rows and one
// waiting score give 3.
int ScoreOutbox::Count() const {
    int n = 0;
    sqlite3_stmt* st = nullptr;
    if (db_ && sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM outbox", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n + unwritten();
}

} // namespace sl
