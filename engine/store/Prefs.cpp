// The persistent store over SQLite. One table holds every key with its value in a column of no declared
// type, so integers stay integers and text stays text; to read the store by hand:
//   sqlite3 snowline.db "select key, value, typeof(value) from prefs"
// Each write is its own transaction in a rollback journal with synchronous=FULL, so a kill or a power cut
// never tears a commit; a durable write uses EXTRA, which also syncs the folder so that the commit itself
// survives a power cut right after it. Reads come from the copy in memory loaded at open.
// A second game on the same folder is kept out by an advisory lock on `<stem>.lock` beside the file, which
// the system drops when the holder exits or crashes, so a stale lock file never blocks.
#include "engine/store/Prefs.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace sl {

namespace fs = std::filesystem;

namespace {

constexpr int kBusyTimeoutMs = 200;   // how long a write in play waits for another reader of the file (ms)
constexpr int kMaxMovedAside = 10000; // names tried for a damaged file before giving up

// Files SQLite keeps next to the store: a damaged store is moved aside with them, so that a stale journal
// is never rolled back into the fresh file.
constexpr const char* kSidecars[] = {"-journal", "-wal", "-shm"};

constexpr const char* kCreateTable = "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value)";

enum class OpenResult { Ok, ReadOnly, Damaged, Unavailable };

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

std::string ErrorText(sqlite3* db, int rc) {
    std::string s = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return s + ", code " + std::to_string(rc);
}

void Close(sqlite3*& db) {
    if (db) sqlite3_close_v2(db);
    db = nullptr;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

using Values = std::map<std::string, std::variant<int32_t, std::string>, std::less<>>;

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

// Reads the value of a key the game takes as an integer; false (with `why`) when it holds something else.
bool LoadInteger(sqlite3_stmt* q, const std::string& key, const std::string& path, int32_t& out,
                 std::string& why) {
    switch (sqlite3_column_type(q, 1)) {
    case SQLITE_INTEGER: {
        sqlite3_int64 v = sqlite3_column_int64(q, 1);
        out = int32_t(std::clamp<sqlite3_int64>(v, INT32_MIN, INT32_MAX));
        if (v != out)
            Log::Warn("The stored value of \"%s\" in %s, %lld, does not fit a 32-bit integer; %d is used.",
                      key.c_str(), path.c_str(), (long long)v, out);
        return true;
    }
    case SQLITE_TEXT: {
        const char* s = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
        const size_t n = size_t(sqlite3_column_bytes(q, 1));
        if (s && ParseCleanInt(s, n, out)) {
            Log::Info("The stored value of \"%s\" in %s is a number written as text; it is read as %d.",
                      key.c_str(), path.c_str(), out);
            return true;
        }
        why = "\"" + key + "\" holds text that is not a whole number";
        return false;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(q, 1);
        if (std::isfinite(d) && d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX) {
            out = int32_t(d);
            Log::Info("The stored value of \"%s\" in %s is a whole real number; it is read as %d.",
                      key.c_str(), path.c_str(), out);
            return true;
        }
        why = "\"" + key + "\" holds a real number that is not a whole 32-bit number";
        return false;
    }
    default:
        why = "\"" + key + "\" holds neither a number nor text";
        return false;
    }
}

// Opens the file, checks it and reads every row into `values`. On anything but Ok or ReadOnly, `db` is
// left open for the caller to close and `why` says what went wrong.
OpenResult OpenAndLoad(const std::string& path, const Prefs::Config& config, sqlite3*& db, Values& values,
                       std::string& why) {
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
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        why = ErrorText(db, rc);
        return existed ? OpenResult::Damaged : OpenResult::Unavailable;
    }
    sqlite3_extended_result_codes(db, 1);
    // Another program holding the file for a moment is waited for, rather than starting from defaults.
    sqlite3_busy_timeout(db, std::max(config.openWaitMs, 0));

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
            why = ErrorText(db, rc);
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
            why = ErrorText(db, rc);
            return Classify(rc);
        }
        hasTable = rc == SQLITE_ROW;
    }
    if (!hasTable) {
        rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            why = ErrorText(db, rc);
            return Classify(rc);
        }
    }

    Statement q;
    rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &q.s, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(q.s);
        if (rc != SQLITE_ROW) break;
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0));
        if (!k) continue;
        std::string key(k, size_t(sqlite3_column_bytes(q.s, 0)));
        if (std::find(config.integerKeys.begin(), config.integerKeys.end(), key) !=
            config.integerKeys.end()) {
            int32_t v = 0;
            if (!LoadInteger(q.s, key, path, v, why)) {
                values.clear();
                return OpenResult::Damaged;
            }
            values.insert_or_assign(std::move(key), v);
            continue;
        }
        switch (sqlite3_column_type(q.s, 1)) {
        case SQLITE_INTEGER: {
            sqlite3_int64 v = sqlite3_column_int64(q.s, 1);
            if (v < INT32_MIN || v > INT32_MAX) {
                Log::Warn("Ignoring the stored value of \"%s\" in %s: %lld does not fit a 32-bit integer.",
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
            Log::Warn("Ignoring the stored value of \"%s\" in %s: it is neither an integer nor text.",
                      key.c_str(), path.c_str());
            break;
        }
    }
    if (rc != SQLITE_DONE) {
        values.clear();
        why = ErrorText(db, rc);
        return Classify(rc);
    }
    return sqlite3_db_readonly(db, "main") == 1 ? OpenResult::ReadOnly : OpenResult::Ok;
}

// Renames the file (and its journal) to the first free `<path>.corrupt-<n>`; returns that name, or empty.
std::string MoveAside(const std::string& path, std::string& error) {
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
                Log::Warn("Could not move %s%s aside to %s%s (%s).", path.c_str(), side, target.c_str(), side,
                          ec.message().c_str());
        }
        return target;
    }
    error = "every name for the old file is taken";
    return {};
}

void TracePref(const std::string& key, const int32_t* i, const std::string* s) {
    Engine* e = Engine::Current();
    if (!e || !e->trace.on()) return;
    Trace::Line line = e->trace.Begin("pref");
    line.Str("key", key);
    if (i)
        line.Int("value", *i);
    else if (s)
        line.Str("value", *s);
    else
        line.Bool("deleted", true);
    line.End();
}

} // namespace

std::unique_ptr<Prefs> Prefs::Open(const std::string& dataDir, const std::string& fileName) {
    Config config;
    config.fileName = fileName;
    return Open(dataDir, config);
}

std::unique_ptr<Prefs> Prefs::Open(const std::string& dataDir, const Config& config) {
    std::unique_ptr<Prefs> p(new Prefs());
    fs::path dir = dataDir.empty() ? fs::path(".") : fs::path(dataDir);
    p->path_ = (dir / config.fileName).string();
    p->lockPath_ = (dir / fs::path(config.fileName).stem()).string() + ".lock";
    // SQLite may read a name starting with "file:" as a URI with options; a plain relative path never is.
    if (p->path_.rfind("file:", 0) == 0) p->path_ = "./" + p->path_;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        Log::Warn(
            "Could not create the data folder %s (%s); progress is kept in memory only for this session.",
            dir.string().c_str(), ec.message().c_str());
        return p;
    }
    if (!p->LockFolder()) return p;
    p->OpenFile(config);
    return p;
}

std::string Prefs::MoveAside(const std::string& path, std::string& error) {
    return sl::MoveAside(path, error);
}

std::unique_ptr<Prefs> Prefs::InMemory() {
    return std::unique_ptr<Prefs>(new Prefs());
}

#ifndef __EMSCRIPTEN__
namespace {
// Lock files this process holds, shared by its stores on the same folder (tests open several at once).
struct HeldLock {
    int fd = -1;
    int users = 0;
};
std::map<std::string, HeldLock>& HeldLocks() {
    static std::map<std::string, HeldLock> held;
    return held;
}
std::string LockKey(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    return ec ? path : p.string();
}
} // namespace
#endif

bool Prefs::LockFolder() {
#ifdef __EMSCRIPTEN__
    return true;
#else
    const std::string key = LockKey(lockPath_);
    HeldLock& held = HeldLocks()[key];
    if (held.users > 0) {
        ++held.users;
        lockKey_ = key;
        return true;
    }
    int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // A folder the game cannot write to cannot take a second writer either.
        HeldLocks().erase(key);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        HeldLocks().erase(key);
        if (err != EWOULDBLOCK) return true;
        folderInUse_ = true;
        Log::Warn("Another game is using the data folder %s (it holds %s); only one game at a time can "
                  "keep its progress there.",
                  fs::path(path_).parent_path().string().c_str(), lockPath_.c_str());
        return false;
    }
    held.fd = fd;
    held.users = 1;
    lockKey_ = key;
    return true;
#endif
}

void Prefs::OpenFile(const Config& config) {
    sqlite3* db = nullptr;
    std::string why;
    Values loaded;
    OpenResult r = OpenAndLoad(path_, config, db, loaded, why);
    if (r == OpenResult::Damaged) {
        Close(db);
        std::string error;
        std::string target = MoveAside(path_, error);
        if (target.empty()) {
            Log::Warn(
                "The progress file %s cannot be read (%s) and could not be moved aside (%s); it was left "
                "as it is, and progress is kept in memory only for this session.",
                path_.c_str(), why.c_str(), error.c_str());
            return;
        }
        movedAside_ = target;
        Log::Warn("The progress file %s cannot be read (%s). It was kept as %s, and the game starts from "
                  "defaults in a new file.",
                  path_.c_str(), why.c_str(), target.c_str());
        loaded.clear();
        r = OpenAndLoad(path_, config, db, loaded, why);
        if (r != OpenResult::Ok) {
            Close(db);
            Log::Warn(
                "Could not create a new progress file at %s (%s); progress is kept in memory only for this "
                "session.",
                path_.c_str(), why.c_str());
            return;
        }
    }
    switch (r) {
    case OpenResult::Ok:
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        db_ = db;
        dirPath_ = fs::path(path_).parent_path().string();
        if (dirPath_.empty()) dirPath_ = ".";
        values_ = std::move(loaded);
        return;
    case OpenResult::ReadOnly:
        Close(db);
        values_ = std::move(loaded);
        Log::Warn(
            "The progress file %s can only be read: progress was loaded, but changes are kept in memory "
            "only for this session.",
            path_.c_str());
        return;
    default:
        Close(db);
        // Progress that could not be read is never overwritten: this session writes nothing to the file.
        Log::Warn(
            "Could not open the progress file %s (%s); the game starts from defaults, kept in memory only "
            "for this session, and the file is left as it is.",
            path_.c_str(), why.c_str());
        return;
    }
}

Prefs::~Prefs() {
    Save();
    FinalizeStatements();
    Close(db_);
#ifndef __EMSCRIPTEN__
    if (!lockKey_.empty()) {
        auto& held = HeldLocks();
        auto it = held.find(lockKey_);
        if (it != held.end() && --it->second.users <= 0) {
            ::close(it->second.fd); // drops the lock; the file stays for the next game
            held.erase(it);
        }
    }
#endif
}

int32_t Prefs::GetInt(const std::string& key, int32_t fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const int32_t* v = std::get_if<int32_t>(&it->second);
    return v ? *v : fallback;
}

std::string Prefs::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : fallback;
}

bool Prefs::HasKey(const std::string& key) const {
    return values_.find(key) != values_.end();
}

void Prefs::SetInt(const std::string& key, int32_t value, bool durable) {
    values_.insert_or_assign(key, value);
    TracePref(key, &value, nullptr);
    Write(key, durable);
}

void Prefs::SetString(const std::string& key, const std::string& value, bool durable) {
    values_.insert_or_assign(key, value);
    TracePref(key, nullptr, &value);
    Write(key, durable);
}

void Prefs::DeleteKey(const std::string& key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
    TracePref(key, nullptr, nullptr);
    Write(key, false);
}

void Prefs::Save() {
    if (!db_) return;
    if (!unsaved_.empty()) WriteUnsaved(true);
    if (directoryDirty_) SyncDirectory();
}

int Prefs::StoreRow(const std::string& key) {
    auto it = values_.find(key);
    const bool erase = it == values_.end();
    sqlite3_stmt*& st = erase ? erase_ : upsert_;
    if (!st) {
        int rc = sqlite3_prepare_v3(db_,
                                    erase ? "DELETE FROM prefs WHERE key = ?1"
                                          : "INSERT OR REPLACE INTO prefs(key, value) VALUES (?1, ?2)",
                                    -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    // The bound texts outlive the step: the bindings are cleared before this returns.
    int rc = sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK && !erase) {
        if (const int32_t* i = std::get_if<int32_t>(&it->second))
            rc = sqlite3_bind_int(st, 2, *i);
        else {
            const std::string& s = std::get<std::string>(it->second);
            rc = sqlite3_bind_text(st, 2, s.data(), int(s.size()), SQLITE_STATIC);
        }
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc;
}

int Prefs::Run(sqlite3_stmt*& cached, const char* sql) {
    if (!cached) {
        int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    int rc = sqlite3_step(cached);
    sqlite3_reset(cached);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// Connection settings: they fail harmlessly, and the commit they wrap says whether it was stored.
void Prefs::SetSync(bool extra) {
    if (extra)
        Run(syncExtra_, "PRAGMA synchronous=EXTRA");
    else
        Run(syncFull_, "PRAGMA synchronous=FULL");
}

void Prefs::FinalizeStatements() {
    for (sqlite3_stmt** st : {&upsert_, &erase_, &syncExtra_, &syncFull_}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
}

bool Prefs::Write(const std::string& key, bool durable) {
    if (!db_) return false;
    if (durable) SetSync(true);
    int rc = StoreRow(key);
    if (durable) SetSync(false);
    if (rc != SQLITE_OK) {
        unsaved_.insert(key);
        ReportWriteFailure(rc, key);
        return false;
    }
    if (auto it = unsaved_.find(key); it != unsaved_.end()) unsaved_.erase(it);
    directoryDirty_ = !durable;
#ifdef __EMSCRIPTEN__
    // The page copies the data folder to the browser's lasting storage after each commit.
    EM_ASM(if (Module['storeCommitted']) Module['storeCommitted'](););
#endif
    // Writing works again: store what earlier failures left in memory only.
    if (!unsaved_.empty()) return WriteUnsaved(durable);
    if (reported_.any()) {
        reported_.reset();
        Log::Info("Saving progress to %s works again.", path_.c_str());
    }
    return true;
}

bool Prefs::WriteUnsaved(bool durable) {
    if (!db_ || unsaved_.empty()) return true;
    if (durable) SetSync(true);
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (auto it = unsaved_.begin(); rc == SQLITE_OK && it != unsaved_.end(); ++it)
        rc = StoreRow(*it);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (durable) SetSync(false);
    if (rc != SQLITE_OK) {
        ReportWriteFailure(rc, *unsaved_.begin());
        return false;
    }
    unsaved_.clear();
    directoryDirty_ = !durable;
    reported_.reset();
    Log::Info("Saving progress to %s works again; the values kept in memory were written.", path_.c_str());
    return true;
}

void Prefs::ReportWriteFailure(int rc, const std::string& key) {
    const int kind = rc & 0xff;
    if (reported_.test(size_t(kind))) return;
    reported_.set(size_t(kind));
    Log::Warn("Could not save \"%s\" to %s (%s); the value is kept in memory and saved again later. Further "
              "failures of this kind are not logged.",
              key.c_str(), path_.c_str(), ErrorText(nullptr, rc).c_str());
}

// A commit in the rollback journal ends by deleting the journal; syncing the folder makes that deletion,
// and so the commit, survive a power cut.
void Prefs::SyncDirectory() {
    directoryDirty_ = false;
    int fd = ::open(dirPath_.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string Prefs::DefaultDataDir() {
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directory rules say.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/snowline";
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.local/share/snowline";
    return "./snowline-data";
}

} // namespace sl
