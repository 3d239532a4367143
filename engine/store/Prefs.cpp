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
// A second game on the same folder is kept out by the folder's lock (FolderLock); a damaged file is moved
// aside for a fresh one as it is opened (StoreRecovery).
#include "engine/store/Prefs.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/StoreRecovery.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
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

using OpenResult = StoreRecovery::OpenResult;
using Lines = StoreRecovery::Lines;
using Value = Prefs::Value;
using Values = Prefs::Values;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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

std::unique_ptr<Prefs> Prefs::Open(const std::string& dataDir, const Config& config) {
    std::unique_ptr<Prefs> p(new Prefs());
    p->config_ = config;
    fs::path dir = dataDir.empty() ? fs::path(".") : fs::path(dataDir);
    p->path_ = (dir / config.fileName).string();
    p->lock_.SetPath((dir / fs::path(config.fileName).stem()).string() + ".lock");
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
    if (!p->lock_.Take(*p, p->path_, p->config_.openWaitMs)) return p;
    p->OpenFile();
    p->Poll();
    return p;
}

std::string Prefs::MoveAside(const std::string& path, std::string& error) {
    Lines lines;
    std::string target = StoreRecovery::MoveAside(path, error, lines);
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

void Prefs::OpenFile() {
    sqlite3* db = nullptr;
    std::string why;
    int rc = SQLITE_OK;
    Values loaded;
    Lines lines;
    OpenResult r =
        StoreRecovery::Open(path_, config_, config_.openWaitMs, db, loaded, why, rc, movedAside_, lines);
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
        StoreRecovery::Close(db);
        values_ = std::move(loaded);
        Say(true, "The progress file " + path_ +
                      " can only be read: progress was loaded, but changes are kept in memory only for this "
                      "session.");
        return;
    case OpenResult::Damaged:
        StoreRecovery::Close(db); // said above
        return;
    case OpenResult::Unavailable:
        StoreRecovery::Close(db);
        if (StoreRecovery::HeldElsewhere(rc) || (rc & 0xff) == SQLITE_FULL) {
            // Progress that could not be read is never overwritten: the session starts from defaults and
            // is added to the file once it can be read.
            dirPath_ = fs::path(path_).parent_path().string();
            if (dirPath_.empty()) dirPath_ = ".";
            fileBacked_ = true;
            waitingForFile_ = true;
            fileHeld_ = true;
            heldElsewhere_ = StoreRecovery::HeldElsewhere(rc);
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
    StoreRecovery::Close(db_);
    lock_.Release(*this);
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
            held = StoreRecovery::HeldElsewhere(rc);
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
            held = StoreRecovery::HeldElsewhere(rc);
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
        OpenResult r = StoreRecovery::Open(path_, config_, kWriteBusyMs, db, ignored, why, rc, aside, lines);
        // What the rows say is said once they are read for the merge; a file moved aside, at once.
        if (r != OpenResult::Ok || !aside.empty()) say();
        lines.items.clear();
        if (r == OpenResult::ReadOnly) {
            // Read at last, but it cannot be written: the session is merged in memory only.
            StoreRecovery::Close(db);
            mergeBase_ = std::move(ignored);
            fileHeld_ = false;
            Say(true, "The progress file " + path_ +
                          " can only be read: it was loaded, but changes are kept in memory only for this "
                          "session.");
            return SQLITE_OK;
        }
        if (r == OpenResult::Damaged) {
            // Said above; nothing can be written, so the session stays in memory.
            StoreRecovery::Close(db);
            mergeBase_ = Values();
            fileHeld_ = false;
            return SQLITE_OK;
        }
        if (r != OpenResult::Ok) {
            StoreRecovery::Close(db);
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
        rc = StoreRecovery::ReadRows(db_, config_, path_, stored, lines);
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
    Say(true, "Could not save " + keys + " to " + path_ + " (" + StoreRecovery::ErrorText(nullptr, rc) +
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