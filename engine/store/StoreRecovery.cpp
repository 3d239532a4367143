#include "engine/store/StoreRecovery.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <system_error>

namespace sl {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxMovedAside = 10000;   // names tried for a damaged file before giving up
constexpr size_t kShownValueBytes = 40; // of a bad stored text, as much as a log line shows

// Files SQLite keeps next to the store: a damaged store is moved aside with them, so that a stale journal
// is never rolled back into the fresh file.
constexpr const char* kSidecars[] = {"-journal", "-wal", "-shm"};

constexpr const char* kCreateTable = "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value)";

using OpenResult = StoreRecovery::OpenResult;
using Lines = StoreRecovery::Lines;
using Values = Prefs::Values;

struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(s); }
};

// Whether an error at open says the file is bad (moved aside) or only that it cannot be used right now.
OpenResult Classify(int rc) {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
    case SQLITE_FULL:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return OpenResult::Unavailable;
    case SQLITE_READONLY:
        return OpenResult::ReadOnly;
    default:
        return OpenResult::Damaged;
    }
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A whole decimal number, optionally signed, with nothing around it, that fits 32 bits.
bool ParseCleanInt(const char* s, size_t n, int32_t& out) {
    size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    if (i == n) return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

// A stored value as a log line shows it: text quoted and cut short, control bytes escaped.
std::string Shown(sqlite3_stmt* q, int column) {
    switch (sqlite3_column_type(q, column)) {
    case SQLITE_NULL:
        return "NULL";
    case SQLITE_BLOB:
        return "a blob of " + std::to_string(sqlite3_column_bytes(q, column)) + " bytes";
    case SQLITE_FLOAT: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", sqlite3_column_double(q, column));
        return buf;
    }
    default: {
        const char* s = reinterpret_cast<const char*>(sqlite3_column_text(q, column));
        const size_t n = size_t(sqlite3_column_bytes(q, column));
        std::string out = "'";
        for (size_t i = 0; s && i < n && i < kShownValueBytes; ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x20 || c == 0x7f) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\x%02x", c);
                out += esc;
            } else {
                out += char(c);
            }
        }
        return out + (n > kShownValueBytes ? "...'" : "'");
    }
    }
}

// Reads the value of a key the game takes as an integer; false when it holds something else.
bool LoadInteger(sqlite3_stmt* q, const std::string& key, const std::string& path, int32_t& out,
                 Lines& lines) {
    switch (sqlite3_column_type(q, 1)) {
    case SQLITE_INTEGER: {
        sqlite3_int64 v = sqlite3_column_int64(q, 1);
        out = int32_t(std::clamp<sqlite3_int64>(v, INT32_MIN, INT32_MAX));
        if (v != out)
            lines.Add(true,
                      "The stored value of \"%s\" in %s, %lld, does not fit a 32-bit integer; %d is used.",
                      key.c_str(), path.c_str(), (long long)v, out);
        return true;
    }
    case SQLITE_TEXT: {
        const char* s = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
        const size_t n = size_t(sqlite3_column_bytes(q, 1));
        if (s && ParseCleanInt(s, n, out)) {
            lines.Add(false,
                      "The stored value of \"%s\" in %s is a number written as text; it is read as %d.",
                      key.c_str(), path.c_str(), out);
            return true;
        }
        return false;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(q, 1);
        if (std::isfinite(d) && d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX) {
            out = int32_t(d);
            lines.Add(false, "The stored value of \"%s\" in %s is a whole real number; it is read as %d.",
                      key.c_str(), path.c_str(), out);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace

void StoreRecovery::Lines::Add(bool warn, const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n >= 0) items.emplace_back(warn, std::string(buf, std::min(size_t(n), sizeof buf - 1)));
}

bool StoreRecovery::HeldElsewhere(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

std::string StoreRecovery::ErrorText(sqlite3* db, int rc) {
    std::string s = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return s + ", code " + std::to_string(rc);
}

void StoreRecovery::Close(sqlite3*& db) {
    if (db) sqlite3_close_v2(db);
    db = nullptr;
}

// Reads every row into `values`; a value the game cannot use falls back for its own key, logged.
// Returns SQLITE_DONE when the whole table was read.
int StoreRecovery::ReadRows(sqlite3* db, const Prefs::Config& config, const std::string& path, Values& values,
                            Lines& lines) {
    Statement q;
    int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &q.s, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(q.s);
        if (rc != SQLITE_ROW) break;
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0));
        if (!k) continue;
        std::string key(k, size_t(sqlite3_column_bytes(q.s, 0)));
        if (std::find(config.integerKeys.begin(), config.integerKeys.end(), key) !=
            config.integerKeys.end()) {
            int32_t v = 0;
            if (LoadInteger(q.s, key, path, v, lines))
                values.insert_or_assign(std::move(key), v);
            else
                lines.Add(
                    true,
                    "The stored value of \"%s\" in %s, %s, is not a whole number; \"%s\" starts from its "
                    "default, and the other keys are kept.",
                    key.c_str(), path.c_str(), Shown(q.s, 1).c_str(), key.c_str());
            continue;
        }
        switch (sqlite3_column_type(q.s, 1)) {
        case SQLITE_INTEGER: {
            sqlite3_int64 v = sqlite3_column_int64(q.s, 1);
            if (v < INT32_MIN || v > INT32_MAX) {
                lines.Add(true,
                          "Ignoring the stored value of \"%s\" in %s: %lld does not fit a 32-bit integer.",
                          key.c_str(), path.c_str(), (long long)v);
                continue;
            }
            values.insert_or_assign(std::move(key), int32_t(v));
            break;
        }
        case SQLITE_TEXT: {
            const char* s = reinterpret_cast<const char*>(sqlite3_column_text(q.s, 1));
            values.insert_or_assign(std::move(key), std::string(s, size_t(sqlite3_column_bytes(q.s, 1))));
            break;
        }
        default:
            lines.Add(true, "Ignoring the stored value of \"%s\" in %s: it is neither an integer nor text.",
                      key.c_str(), path.c_str());
            break;
        }
    }
    return rc;
}

namespace {

// Opens the file, checks it and reads every row into `values`. On anything but Ok or ReadOnly, `db` is
// left open for the caller to close, `why` says what went wrong and `rc` is SQLite's code for it.
OpenResult OpenAndLoad(const std::string& path, const Prefs::Config& config, int waitMs, sqlite3*& db,
                       Values& values, std::string& why, int& rc, Lines& lines) {
    rc = SQLITE_OK;
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    const bool existed = fs::exists(st);
    if (existed && !fs::is_regular_file(st)) {
        why = "a folder or other non-file is in its place";
        return OpenResult::Damaged;
    }
    // The store writes its table as soon as it is created, so an empty file is one that lost its contents.
    if (existed && fs::file_size(path, ec) == 0 && !ec) {
        why = "the file is empty";
        return OpenResult::Damaged;
    }
    rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        why = StoreRecovery::ErrorText(db, rc);
        return existed ? OpenResult::Damaged : OpenResult::Unavailable;
    }
    sqlite3_extended_result_codes(db, 1);
    // Another program holding the file for a moment is waited for, rather than starting from defaults.
    sqlite3_busy_timeout(db, std::max(waitMs, 0));

    {
        Statement q;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &q.s, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(q.s);
        if (rc == SQLITE_ROW) {
            const char* result = reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0));
            if (!result || std::strcmp(result, "ok") != 0) {
                why = std::string("its contents are damaged: ") + (result ? result : "no check result");
                return OpenResult::Damaged;
            }
        } else {
            why = StoreRecovery::ErrorText(db, rc);
            return Classify(rc);
        }
    }
    // Connection settings only; they fail harmlessly on a file that can only be read.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);

    bool hasTable = false;
    {
        Statement q;
        rc = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", -1,
                                &q.s, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(q.s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            why = StoreRecovery::ErrorText(db, rc);
            return Classify(rc);
        }
        hasTable = rc == SQLITE_ROW;
    }
    if (!hasTable) {
        rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            why = StoreRecovery::ErrorText(db, rc);
            return Classify(rc);
        }
    }
    rc = StoreRecovery::ReadRows(db, config, path, values, lines);
    if (rc != SQLITE_DONE) {
        values.clear();
        why = StoreRecovery::ErrorText(db, rc);
        return Classify(rc);
    }
    rc = SQLITE_OK;
    return sqlite3_db_readonly(db, "main") == 1 ? OpenResult::ReadOnly : OpenResult::Ok;
}
} // namespace

// Renames the file (and its journal) to the first free `<path>.corrupt-<n>`; returns that name, or empty.
std::string StoreRecovery::MoveAside(const std::string& path, std::string& error, Lines& lines) {
    for (int n = 1; n <= kMaxMovedAside; ++n) {
        std::string target = path + ".corrupt-" + std::to_string(n);
        bool taken = Exists(target);
        for (const char* side : kSidecars)
            taken = taken || Exists(target + side);
        if (taken) continue;
        std::error_code ec;
        fs::rename(path, target, ec);
        if (ec) {
            error = ec.message();
            return {};
        }
        for (const char* side : kSidecars) {
            if (!Exists(path + side)) continue;
            fs::rename(path + side, target + side, ec);
            if (ec)
                lines.Add(true, "Could not move %s%s aside to %s%s (%s).", path.c_str(), side, target.c_str(),
                          side, ec.message().c_str());
        }
        return target;
    }
    error = "every name for the old file is taken";
    return {};
}

// Opens the store, moving a damaged file aside and starting a fresh one in its place.
OpenResult StoreRecovery::Open(const std::string& path, const Prefs::Config& config, int waitMs, sqlite3*& db,
                               Values& values, std::string& why, int& rc, std::string& movedAside,
                               Lines& lines) {
    OpenResult r = OpenAndLoad(path, config, waitMs, db, values, why, rc, lines);
    if (r != OpenResult::Damaged) return r;
    Close(db);
    std::string error;
    std::string target = MoveAside(path, error, lines);
    if (target.empty()) {
        lines.Add(
            true,
            "The progress file %s cannot be read (%s) and could not be moved aside (%s); it was left as "
            "it is, and progress is kept in memory only for this session.",
            path.c_str(), why.c_str(), error.c_str());
        why.clear();
        return OpenResult::Damaged;
    }
    movedAside = target;
    lines.Add(
        true,
        "The progress file %s cannot be read (%s). It was kept as %s, and the game starts from defaults "
        "in a new file.",
        path.c_str(), why.c_str(), target.c_str());
    values.clear();
    r = OpenAndLoad(path, config, waitMs, db, values, why, rc, lines);
    if (r == OpenResult::Ok) return r;
    Close(db);
    lines.Add(true,
              "Could not create a new progress file at %s (%s); progress is kept in memory only for this "
              "session.",
              path.c_str(), why.c_str());
    why.clear();
    return OpenResult::Damaged;
}

} // namespace sl
