/*
 * Reads one value from the progress database over a short-lived read-only connection, so each call
 * sees what is committed at that moment.
 */
#include "support/StoreFile.h"

#include <sqlite3.h>

namespace sl::test {

std::string ReadStoredValue(const std::string& file, const std::string& key) {
    constexpr int kBusyMs = 50; // a commit in progress is waited for this long
    sqlite3* c = nullptr;
    std::string out;
    if (sqlite3_open_v2(file.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(c, kBusyMs);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(c, "select value from prefs where key = ?", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* v = sqlite3_column_text(st, 0);
                out = v ? reinterpret_cast<const char*>(v) : "";
            }
        }
        // Finalizing comes before closing, because sqlite3_close refuses a connection with live
        // statements; a null statement is a no-op.
        sqlite3_finalize(st);
    }
    sqlite3_close(c);
    return out;
}

} // namespace sl::test
