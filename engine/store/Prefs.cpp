// The persistent store over SQLite. One table holds every key with its value in a column of no declared
// type, so integers stay integers and text stays text; to read the store by hand:
//   sqlite3 snowline.db "select key, value, typeof(value) from prefs"
// The game reads and writes a copy in memory loaded at open; every write is also handed to the store's
// own thread, which commits what has come in so far in one transaction, in a rollback journal with
// synchronous=FULL, so a kill or a power cut never tears a commit; a durable write uses EXTRA, which
// also syncs the folder so that the commit itself survives a power cut right after it. A commit that
// fails (a full disk, the file held by another program) keeps its values and is tried again. The
// store's thread never logs or traces itself: its lines are handed to the main loop, which keeps the
// trace in frame order.
// A second game on the same folder is kept out by an advisory lock on `<stem>.lock` beside the file, which
// the system drops when the holder exits or crashes, so a stale lock file never blocks.
#include "engine/store/Prefs.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace sl {

namespace fs = std::filesystem;

namespace {

constexpr int kWriteBusyMs = 250; // how long one commit waits for another reader of the file (ms)
constexpr int kRetryMs = 1000;    // how soon a failed commit or a held file is tried again (ms)
// A woken store's thread lets the rest of a burst of writes come in first, so the writes of one step
// of the game (a purchase: unlock, charge, choice) usually share one commit.
constexpr auto kGatherTime = std::chrono::milliseconds(2);
constexpr int kMaxMovedAside = 10000;   // names tried for a damaged file before giving up
constexpr size_t kShownValueBytes = 40; // of a bad stored text, as much as a log line shows

// Files SQLite keeps next to the store: a damaged store is moved aside with them, so that a stale journal
// is never rolled back into the fresh file.
constexpr const char* kSidecars[] = {"-journal", "-wal", "-shm"};

constexpr const char* kCreateTable = "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value)";

enum class OpenResult { Ok, ReadOnly, Damaged, Unavailable };

using Value = Prefs::Value;
using Values = Prefs::Values;

// Log lines gathered where they cannot be written at once (the store's thread, before the store exists).
struct Lines {
    std::vector<std::pair<bool, std::string>> items;
    void Add(bool warn, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
        char buf[1024];
        va_list ap;
        va_start(ap, fmt);
        int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        if (n >= 0) items.emplace_back(warn, std::string(buf, std::min(size_t(n), sizeof buf - 1)));
    }
};

struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(s); }
};

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Another program holds the file: worth waiting for, and never a reason to give up on it.
bool HeldElsewhere(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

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

// Reads every row into `values`; a value the game cannot use falls back for its own key, logged.
// Returns SQLITE_DONE when the whole table was read.
int ReadRows(sqlite3* db, const Prefs::Config& config, const std::string& path, Values& values,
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
        why = ErrorText(db, rc);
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
    rc = ReadRows(db, config, path, values, lines);
    if (rc != SQLITE_DONE) {
        values.clear();
        why = ErrorText(db, rc);
        return Classify(rc);
    }
    rc = SQLITE_OK;
    return sqlite3_db_readonly(db, "main") == 1 ? OpenResult::ReadOnly : OpenResult::Ok;
}

// Renames the file (and its journal) to the first free `<path>.corrupt-<n>`; returns that name, or empty.
std::string MoveAside(const std::string& path, std::string& error, Lines& lines) {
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
OpenResult OpenStore(const std::string& path, const Prefs::Config& config, int waitMs, sqlite3*& db,
                     Values& values, std::string& why, int& rc, std::string& movedAside, Lines& lines) {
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

bool Contains(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::optional<Value> Find(const Values& values, const std::string& key) {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

const char* StateWords(Prefs::State s) {
    switch (s) {
    case Prefs::State::DiskFull:
        return "the disk is full";
    default:
        return "the file could not be written";
    }
}

} // namespace

std::optional<Value> Prefs::Merged(const Config& config, const std::string& key,
                                   const std::optional<Value>& stored, const std::optional<Value>& session) {
    if (!session) return stored;
    if (!stored) return session;
    const int32_t* s = std::get_if<int32_t>(&*stored);
    const int32_t* v = std::get_if<int32_t>(&*session);
    if (s && v && Contains(config.addedKeys, key))
        return int32_t(std::clamp<int64_t>(int64_t(*s) + *v, INT32_MIN, INT32_MAX));
    if (s && v && Contains(config.greatestKeys, key)) return std::max(*s, *v);
    return stored;
}

std::unique_ptr<Prefs> Prefs::Open(const std::string& dataDir, const std::string& fileName) {
    Config config;
    config.fileName = fileName;
    return Open(dataDir, config);
}

#ifndef __EMSCRIPTEN__
namespace {
// Lock files this process holds, shared by its stores on the same folder (tests open several at once).
struct HeldLock {
    int fd = -1;
    int users = 0;
    std::vector<Prefs*> stores;
    pid_t owner = 0; // a forked child inherits the table, not the stores' threads or the right to the lock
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

std::unique_ptr<Prefs> Prefs::Open(const std::string& dataDir, const Config& config) {
    std::unique_ptr<Prefs> p(new Prefs());
    p->config_ = config;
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
    p->OpenFile();
    p->Poll();
    return p;
}

std::string Prefs::MoveAside(const std::string& path, std::string& error) {
    Lines lines;
    std::string target = sl::MoveAside(path, error, lines);
    for (const auto& [warn, text] : lines.items) {
        if (warn)
            Log::Warn("%s", text.c_str());
        else
            Log::Info("%s", text.c_str());
    }
    return target;
}

std::unique_ptr<Prefs> Prefs::InMemory() {
    return std::unique_ptr<Prefs>(new Prefs());
}

bool Prefs::LockFolder() {
#ifdef __EMSCRIPTEN__
    return true;
#else
    const std::string key = LockKey(lockPath_);
    HeldLock& held = HeldLocks()[key];
    if (held.users > 0 && held.owner != ::getpid()) {
        // Inherited from the process that forked this one: that process keeps the lock; this one asks anew.
        ::close(held.fd);
        held = HeldLock();
    }
    if (held.users > 0) {
        // This process has the folder already: what its other stores wrote is in the file first.
        for (Prefs* other : held.stores)
            other->Flush(config_.openWaitMs);
        ++held.users;
        held.stores.push_back(this);
        lockKey_ = key;
        return true;
    }
    const std::string folder = fs::path(path_).parent_path().string();
    auto refuse = [&](const std::string& why) {
        HeldLocks().erase(key);
        folderLockError_ = why;
        Log::Warn("The data folder %s cannot be locked: %s. Without the lock a second game could write over "
                  "this one's progress, so the store is not used.",
                  folder.c_str(), why.c_str());
        return false;
    };
    // A lock file that can only be read still takes the lock; a FIFO in its place must not block the open.
    int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        const int err = errno;
        fd = ::open(lockPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            const int readErr = errno;
            // A folder the game cannot write to cannot take a second writer either.
            if (!Exists(lockPath_) && (err == EACCES || err == EROFS || err == EPERM)) {
                HeldLocks().erase(key);
                return true;
            }
            return refuse(lockPath_ + " cannot be opened (" + std::strerror(readErr) + ")");
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(lockPath_ + " is not a file; remove it, or give the game another folder");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK)
            return refuse("the lock on " + lockPath_ + " cannot be taken (" + std::strerror(err) + ")");
        HeldLocks().erase(key);
        folderInUse_ = true;
        Log::Warn("Another game is using the data folder %s (it holds %s); only one game at a time can "
                  "keep its progress there.",
                  folder.c_str(), lockPath_.c_str());
        return false;
    }
    held.fd = fd;
    held.users = 1;
    held.owner = ::getpid();
    held.stores.push_back(this);
    lockKey_ = key;
    return true;
#endif
}

void Prefs::OpenFile() {
    sqlite3* db = nullptr;
    std::string why;
    int rc = SQLITE_OK;
    Values loaded;
    Lines lines;
    OpenResult r = OpenStore(path_, config_, config_.openWaitMs, db, loaded, why, rc, movedAside_, lines);
    for (auto& [warn, text] : lines.items)
        Say(warn, std::move(text));
    switch (r) {
    case OpenResult::Ok:
        sqlite3_busy_timeout(db, kWriteBusyMs);
        db_ = db;
        dirPath_ = fs::path(path_).parent_path().string();
        if (dirPath_.empty()) dirPath_ = ".";
        values_ = std::move(loaded);
        fileBacked_ = true;
        state_ = writerState_ = State::Saving;
        StartWriter();
        return;
    case OpenResult::ReadOnly:
        Close(db);
        values_ = std::move(loaded);
        Say(true, "The progress file " + path_ +
                      " can only be read: progress was loaded, but changes are kept in memory only for this "
                      "session.");
        return;
    case OpenResult::Damaged:
        Close(db); // said above
        return;
    case OpenResult::Unavailable:
        Close(db);
        if (HeldElsewhere(rc) || (rc & 0xff) == SQLITE_FULL) {
            // Progress that could not be read is never overwritten: the session starts from defaults and
            // is added to the file once it can be read.
            dirPath_ = fs::path(path_).parent_path().string();
            if (dirPath_.empty()) dirPath_ = ".";
            fileBacked_ = true;
            waitingForFile_ = true;
            fileHeld_ = true;
            heldElsewhere_ = HeldElsewhere(rc);
            allSaved_ = false; // the file is tried again even with no write asking for it
            state_ = writerState_ = heldElsewhere_ ? State::WaitingForFile : State::DiskFull;
            nextTryMs_ = NowMs() + kRetryMs;
            Say(true, "Could not open the progress file " + path_ + " (" + why +
                          "); the game starts from defaults and writes nothing over the file. It is tried "
                          "again every second, and once it opens this session's progress is added to it.");
            StartWriter();
            return;
        }
        Say(true, "Could not open the progress file " + path_ + " (" + why +
                      "); the game starts from defaults, kept in memory only for this session, and the file "
                      "is left as it is.");
        return;
    }
}

void Prefs::StartWriter() {
#ifndef __EMSCRIPTEN__
    threaded_ = true;
    writer_ = std::thread([this] { WriterLoop(); });
#endif
}

void Prefs::StopWriter() {
    if (!threaded_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
    threaded_ = false;
}

Prefs::~Prefs() {
    if (fileBacked_) {
        const bool saved = Flush(config_.quitWaitMs);
        StopWriter();
        Poll();
        if (!saved && !unsaved_.empty()) {
            std::string keys;
            for (const auto& [key, pending] : unsaved_)
                keys += (keys.empty() ? "\"" : ", \"") + key + "\"";
            Log::Warn(
                "Progress could not be saved to %s before the game ended (%s, and it was tried for %.1f s); "
                "this session's latest values are lost: %s.",
                path_.c_str(),
                fileHeld_ || heldElsewhere_ ? "another program held the file" : StateWords(state_),
                config_.quitWaitMs / 1000.0, keys.empty() ? "none were written" : keys.c_str());
        } else if (directoryDirty_) {
            SyncDirectory();
        }
    }
    FinalizeStatements();
    Close(db_);
#ifndef __EMSCRIPTEN__
    if (!lockKey_.empty()) {
        auto& held = HeldLocks();
        auto it = held.find(lockKey_);
        if (it != held.end()) {
            std::erase(it->second.stores, this);
            if (--it->second.users <= 0) {
                ::close(it->second.fd); // drops the lock; the file stays for the next game
                held.erase(it);
            }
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

void Prefs::KeepOutOfTrace(const std::string& prefix) {
    if (std::find(untraced_.begin(), untraced_.end(), prefix) == untraced_.end()) untraced_.push_back(prefix);
}

void Prefs::TraceWrite(const std::string& key, const int32_t* i, const std::string* s) const {
    for (const std::string& prefix : untraced_)
        if (key.starts_with(prefix)) return;
    if (std::find(secretKeys_.begin(), secretKeys_.end(), key) != secretKeys_.end()) {
        if (!i && !s) TracePref(key, nullptr, nullptr);
        return;
    }
    TracePref(key, i, s);
}

std::vector<std::string> Prefs::Keys(std::string_view prefix) const {
    std::vector<std::string> keys;
    for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.starts_with(prefix); ++it)
        keys.push_back(it->first);
    return keys;
}

void Prefs::SetInt(const std::string& key, int32_t value, bool durable) {
    values_.insert_or_assign(key, value);
    TraceWrite(key, &value, nullptr);
    Enqueue(key, durable);
}

void Prefs::SetString(const std::string& key, const std::string& value, bool durable) {
    values_.insert_or_assign(key, value);
    TraceWrite(key, nullptr, &value);
    Enqueue(key, durable);
}

void Prefs::SetSecretString(const std::string& key, const std::string& value) {
    if (std::find(secretKeys_.begin(), secretKeys_.end(), key) == secretKeys_.end())
        secretKeys_.push_back(key);
    values_.insert_or_assign(key, value);
    Enqueue(key, true);
}

void Prefs::DeleteKey(const std::string& key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
    TraceWrite(key, nullptr, nullptr);
    Enqueue(key, false);
}

void Prefs::SetTogether(const std::vector<std::pair<std::string, Value>>& values, bool durable) {
    for (const auto& [key, value] : values) {
        values_.insert_or_assign(key, value);
        TraceWrite(key, std::get_if<int32_t>(&value), std::get_if<std::string>(&value));
    }
    if (!fileBacked_) return;
    {
        // One hold of the queue: the store's thread takes all of them in the same pass, so one commit.
        std::unique_lock<std::mutex> lock(mutex_);
        for (const auto& [key, value] : values)
            queue_.push_back(Op{key, value, durable, waitingForFile_});
#ifdef __EMSCRIPTEN__
        WriterPass(lock);
#endif
    }
    wake_.notify_one();
}

void Prefs::Enqueue(const std::string& key, bool durable) {
    if (!fileBacked_) return;
    Op op{key, Find(values_, key), durable, waitingForFile_};
    {
        std::unique_lock<std::mutex> lock(mutex_);
        queue_.push_back(std::move(op));
#ifdef __EMSCRIPTEN__
        WriterPass(lock);
#endif
    }
    wake_.notify_one();
}

void Prefs::Save() {
    if (!fileBacked_) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        syncRequested_ = true;
        ++requested_;
#ifdef __EMSCRIPTEN__
        WriterPass(lock);
#endif
    }
    wake_.notify_one();
}

bool Prefs::Flush(int waitMs) {
    if (!fileBacked_) return true;
    bool saved = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t mine = ++requested_;
        syncRequested_ = true;
#ifdef __EMSCRIPTEN__
        WriterPass(lock);
        saved = allSaved_;
        (void)mine;
        (void)waitMs;
#else
        // A pass is waited for at most this long even by a flush that waits for nothing else (a slow
        // disk's sync takes long; a pass that never ends must not hang the game).
        constexpr auto kLongestPass = std::chrono::milliseconds(10000);
        ++flushWaiters_;
        wake_.notify_one();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
        // One pass tries everything written so far; a file held by another program is then tried until
        // it frees or the wait is over, while any other failure has had its answer.
        const auto passDeadline =
            std::chrono::steady_clock::now() + std::max(kLongestPass, std::chrono::milliseconds(waitMs));
        settled_.wait_until(lock, passDeadline, [&] { return finished_ >= mine || stop_; });
        settled_.wait_until(lock, deadline, [&] { return allSaved_ || !heldElsewhere_ || stop_; });
        --flushWaiters_;
        saved = finished_ >= mine && allSaved_;
#endif
    }
    Poll();
    return saved;
}

bool Prefs::Poll() {
#ifdef __EMSCRIPTEN__
    // No thread to try again: the main loop does it when the time comes.
    if (fileBacked_ && NowMs() >= nextTryMs_) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!allSaved_) WriterPass(lock);
    }
#endif
    if (!news_.exchange(false)) return false;
    std::vector<Note> notes;
    std::optional<Values> loaded;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        notes.swap(notes_);
        loaded.swap(loaded_);
        state_ = writerState_;
    }
    for (Note& n : notes) {
        if (n.warn)
            Log::Warn("%s", n.text.c_str());
        else
            Log::Info("%s", n.text.c_str());
    }
    if (!loaded) return false;
    // The same merge the store's thread wrote into the file, over everything the session holds now.
    Values merged;
    for (const auto& [key, value] : *loaded)
        if (auto m = Merged(config_, key, value, Find(values_, key))) merged.insert_or_assign(key, *m);
    for (const auto& [key, value] : values_)
        if (!merged.count(key)) merged.insert_or_assign(key, value);
    values_ = std::move(merged);
    waitingForFile_ = false;
    Log::Info("The progress file %s could be read at last; this session's progress was added to it.",
              path_.c_str());
    return true;
}

void Prefs::Say(bool warn, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back({warn, std::move(text)});
    news_ = true;
}

// ------------------------------------------------------------------------------------- store's thread

void Prefs::WriterLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        const bool asked = !queue_.empty() || syncRequested_ || finished_ < requested_;
        if (!asked && allSaved_) {
            wake_.wait(lock);
            continue;
        }
        if (!asked && flushWaiters_ == 0) {
            const int64_t waitMs = nextTryMs_ - NowMs();
            if (waitMs > 0) {
                wake_.wait_for(lock, std::chrono::milliseconds(waitMs));
                continue;
            }
        }
        if (!queue_.empty() && flushWaiters_ == 0) wake_.wait_for(lock, kGatherTime, [&] { return stop_; });
        WriterPass(lock);
    }
}

void Prefs::WriterPass(std::unique_lock<std::mutex>& lock) {
    std::vector<Op> ops;
    ops.swap(queue_);
    const uint64_t covers = requested_;
    const bool sync = std::exchange(syncRequested_, false);
    const State before = writerState_;
    lock.unlock();

    for (Op& op : ops) {
        Pending& p = unsaved_[op.key];
        p.value = std::move(op.value);
        p.durable = p.durable || op.durable;
        p.relative = op.relative;
    }
    bool held = false;
    State now = State::Saving;
    std::optional<Values> loaded;
    int rc = SQLITE_OK;
    if (fileHeld_) {
        rc = TryLoadHeldFile();
        if (fileHeld_) {
            // The session still runs from defaults, whatever keeps the file from it.
            held = HeldElsewhere(rc);
            now = (rc & 0xff) == SQLITE_FULL ? State::DiskFull : State::WaitingForFile;
        } else {
            loaded = mergeBase_;
            if (!db_) now = State::MemoryOnly;
        }
    }
    if (!fileHeld_ && db_) {
        const bool hadFailed = failureReported_;
        rc = CommitUnsaved();
        if (rc == SQLITE_OK) {
            if (hadFailed)
                Say(false,
                    "Saving progress to " + path_ + " works again; the values kept in memory were written.");
            if (sync && directoryDirty_) SyncDirectory();
        } else {
            held = HeldElsewhere(rc);
            const int err = sqlite3_system_errno(db_);
            const bool full = (rc & 0xff) == SQLITE_FULL || err == ENOSPC || err == EFBIG || err == EDQUOT;
            now = full ? State::DiskFull : held ? State::Held : State::CannotSave;
            ReportFailure(rc);
        }
    } else if (!fileHeld_ && !db_) {
        unsaved_.clear(); // nowhere to write them (a file that turned out read-only)
        now = State::MemoryOnly;
    }
    if (now != State::Saving) nextTryMs_ = NowMs() + kRetryMs;
#ifdef __EMSCRIPTEN__
    // The page copies the data folder to the browser's lasting storage after each commit.
    if (rc == SQLITE_OK && !ops.empty()) EM_ASM(if (Module['storeCommitted']) Module['storeCommitted'](););
#endif

    lock.lock();
    if (loaded) loaded_ = std::move(loaded);
    writerState_ = now;
    heldElsewhere_ = held;
    allSaved_ = unsaved_.empty() && queue_.empty() && !fileHeld_;
    finished_ = std::max(finished_, covers);
    if (now != before || loaded_) news_ = true;
    settled_.notify_all();
}

int Prefs::TryLoadHeldFile() {
    Lines lines;
    std::string why;
    int rc = SQLITE_OK;
    auto say = [&] {
        for (auto& [warn, text] : lines.items)
            Say(warn, std::move(text));
        lines.items.clear();
    };
    if (!db_) {
        sqlite3* db = nullptr;
        Values ignored;
        std::string aside;
        OpenResult r = OpenStore(path_, config_, kWriteBusyMs, db, ignored, why, rc, aside, lines);
        // What the rows say is said once they are read for the merge; a file moved aside, at once.
        if (r != OpenResult::Ok || !aside.empty()) say();
        lines.items.clear();
        if (r == OpenResult::ReadOnly) {
            // Read at last, but it cannot be written: the session is merged in memory only.
            Close(db);
            mergeBase_ = std::move(ignored);
            fileHeld_ = false;
            Say(true, "The progress file " + path_ +
                          " can only be read: it was loaded, but changes are kept in memory only for this "
                          "session.");
            return SQLITE_OK;
        }
        if (r == OpenResult::Damaged) {
            // Said above; nothing can be written, so the session stays in memory.
            Close(db);
            mergeBase_ = Values();
            fileHeld_ = false;
            return SQLITE_OK;
        }
        if (r != OpenResult::Ok) {
            Close(db);
            return rc == SQLITE_OK ? SQLITE_CANTOPEN : rc;
        }
        sqlite3_busy_timeout(db, kWriteBusyMs);
        db_ = db;
    }
    // The file is read and the session merged into it in one write transaction, so no other program
    // can change it in between.
    SetSync(true);
    rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    Values stored;
    if (rc == SQLITE_OK) {
        rc = ReadRows(db_, config_, path_, stored, lines);
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    for (auto it = unsaved_.begin(); rc == SQLITE_OK && it != unsaved_.end(); ++it) {
        std::optional<Value> before = Find(stored, it->first);
        std::optional<Value> merged = Merged(config_, it->first, before, it->second.value);
        if (merged != before) rc = StoreRow(it->first, merged);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    SetSync(false);
    if (rc != SQLITE_OK) {
        // Its lines come again with the next try.
        return rc;
    }
    say();
    unsaved_.clear();
    mergeBase_ = std::move(stored);
    fileHeld_ = false;
    return SQLITE_OK;
}

int Prefs::StoreRow(const std::string& key, const std::optional<Value>& value) {
    sqlite3_stmt*& st = value ? upsert_ : erase_;
    if (!st) {
        int rc = sqlite3_prepare_v3(db_,
                                    value ? "INSERT OR REPLACE INTO prefs(key, value) VALUES (?1, ?2)"
                                          : "DELETE FROM prefs WHERE key = ?1",
                                    -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    // The bound texts outlive the step: the bindings are cleared before this returns.
    int rc = sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK && value) {
        if (const int32_t* i = std::get_if<int32_t>(&*value))
            rc = sqlite3_bind_int(st, 2, *i);
        else {
            const std::string& s = std::get<std::string>(*value);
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

// Everything written so far and not yet in the file, in one transaction: the file moves from one state
// the game was in to a later one, never to a mix.
int Prefs::CommitUnsaved() {
    if (unsaved_.empty()) return SQLITE_OK;
    bool durable = false;
    for (const auto& [key, p] : unsaved_)
        durable = durable || p.durable;
    if (durable) SetSync(true);
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (auto it = unsaved_.begin(); rc == SQLITE_OK && it != unsaved_.end(); ++it) {
        const Pending& p = it->second;
        // A write the session made before it knew of the merge is merged the same way.
        if (p.relative && mergeBase_)
            rc = StoreRow(it->first, Merged(config_, it->first, Find(*mergeBase_, it->first), p.value));
        else
            rc = StoreRow(it->first, p.value);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (durable) SetSync(false);
    if (rc != SQLITE_OK) return rc;
    unsaved_.clear();
    directoryDirty_ = directoryDirty_ || !durable;
    failureReported_ = false;
    return SQLITE_OK;
}

void Prefs::ReportFailure(int rc) {
    if (failureReported_) return;
    failureReported_ = true;
    std::string keys;
    for (const auto& [key, p] : unsaved_)
        keys += (keys.empty() ? "\"" : ", \"") + key + "\"";
    Say(true, "Could not save " + keys + " to " + path_ + " (" + ErrorText(nullptr, rc) +
                  "); the values are kept in memory and tried again every second. Further failures are not "
                  "logged until saving works again.");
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
