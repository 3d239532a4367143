#pragma once
// The persistent store: integer and text values by key, kept in one SQLite file in the data directory.
// Reads come from memory; writes take effect in memory at once and go to the store's own thread, which
// commits them in order, so no write ever holds up a frame. Reading an absent key gives 0 or the empty
// text. A file that is not a database, is damaged or cannot be opened is moved aside (kept, never
// deleted), logged in plain words, and the game starts from defaults; one bad value only falls back for
// its own key. A read-only folder is logged and play goes on with the values in memory. A file that
// another program holds is waited for; if it stays held, the game starts from defaults, writes nothing
// over the file, and adds what the session earned to the file once it frees. A write that fails (a full
// disk) is kept and tried again. One game at a time uses a data folder: a second one finds the folder's
// lock taken and is refused.
#include "engine/store/FolderLock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sl {

class Prefs {
  public:
    static constexpr int kDefaultOpenWaitMs = 5000; // how long start-up waits for a file another holds (ms)
    static constexpr int kDefaultQuitWaitMs =
        5000; // how long quitting waits for it to save what is left (ms)

    struct Config {
        std::string fileName = "snowline.db";
        // Keys the game reads as integers: a clean number stored as text or real is converted; any other
        // value under one falls back to its default, that key alone. Other keys keep their integer or
        // text as stored.
        std::vector<std::string> integerKeys;
        // How a session that started from defaults (the file was held elsewhere) is merged into the file
        // once it frees: under these keys the session's value is added to the stored one (a gem total
        // the session started from 0)...
        std::vector<std::string> addedKeys;
        // ...under these the greater of the two is kept (a best distance). Under every other key the
        // stored value stays and the session's fills in only what the file lacks, so unlocks join up.
        std::vector<std::string> greatestKeys;
        int openWaitMs = kDefaultOpenWaitMs;
        int quitWaitMs = kDefaultQuitWaitMs;
    };

    // What the store can do with writes right now, for the player to be told.
    enum class State {
        Saving,         // writes reach the file
        WaitingForFile, // another program holds the file: the session runs from defaults, to be merged
        Held,           // another program holds the file for now: the writes wait for it
        DiskFull,       // the last commit found no room; it is tried again
        CannotSave,     // the last commit failed otherwise (an I/O error, the file gone); tried again
        MemoryOnly,     // there is no file to write (read-only, in memory, another game on the folder)
    };

    // Opens (or creates) `<dataDir>/<fileName>`; creates the directory when missing.
    static std::unique_ptr<Prefs> Open(const std::string& dataDir,
                                       const std::string& fileName = "snowline.db");
    static std::unique_ptr<Prefs> Open(const std::string& dataDir, const Config& config);
    // A store that keeps values in memory only (tests, or when no directory is writable).
    static std::unique_ptr<Prefs> InMemory();
    // Saves what is left, waiting up to the quit wait while another program holds the file.
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    int32_t GetInt(const std::string& key, int32_t fallback = 0) const;
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    bool HasKey(const std::string& key) const;
    // The keys that start with `prefix`, in order.
    std::vector<std::string> Keys(std::string_view prefix) const;
    // Writes take effect in memory at once and are committed by the store's thread soon after, in
    // order. `durable` asks for a full sync of that commit (gems, purchases, unlocks).
    void SetInt(const std::string& key, int32_t value, bool durable = false);
    void SetString(const std::string& key, const std::string& value, bool durable = false);
    void DeleteKey(const std::string& key);
    // Writes a text kept out of the trace and every log line (a secret): stored like any other value,
    // but only its key is ever named, and only when it is deleted.
    void SetSecretString(const std::string& key, const std::string& value);
    // Keys starting with `prefix` are never traced, neither their values nor their deletion (values
    // random per run, which would keep replays from comparing equal).
    void KeepOutOfTrace(const std::string& prefix);
    // Asks the store's thread to write again any value an earlier commit failed to store and to make
    // every write so far durable. Never waits.
    void Save();
    // Waits until every write so far has been tried (while the file is held elsewhere: until it is in,
    // or `waitMs` has passed); true when all of them are in the file. Start-up and quitting only.
    bool Flush(int waitMs);
    // Once a frame on the main loop: logs what the store's thread has to say, takes in its news and,
    // once a file that was held elsewhere could be read, merges the session into it. True when this
    // call merged (values in memory may have changed under the game).
    bool Poll();

    State state() const { return state_; }
    // True while the session runs from defaults because another program holds the file.
    bool waitingForFile() const { return waitingForFile_; }
    const std::string& path() const { return path_; }
    // The file a damaged store was moved to at open, or empty.
    const std::string& movedAside() const { return movedAside_; }
    // True when writes go to the file (or will, once another program lets go of it).
    bool persistent() const { return fileBacked_; }
    // True when another running game holds the data folder's lock; this store then neither reads nor
    // writes the file.
    bool folderInUse() const { return lock_.inUse(); }
    // True when the data folder's lock could not be taken at all (the lock file is a folder, say); the
    // store then neither reads nor writes, as with a folder in use.
    bool folderLockFailed() const { return !lock_.error().empty(); }
    const std::string& folderLockError() const { return lock_.error(); }
    // The lock file beside the store that keeps a second game out of the folder.
    const std::string& lockPath() const { return lock_.path(); }
    // The XDG data directory for the game ($XDG_DATA_HOME/snowline or ~/.local/share/snowline).
    static std::string DefaultDataDir();
    // Renames a damaged SQLite file (and its journal and WAL files) to the first free
    // `<path>.corrupt-<n>`; returns that name, or empty with the reason in `error`.
    static std::string MoveAside(const std::string& path, std::string& error);

    using Value = std::variant<int32_t, std::string>;
    using Values = std::map<std::string, Value, std::less<>>;
    // The value a key takes when a session that started from defaults meets the stored file.
    // Writes several values that must reach the file together (a run's gems and its score waiting to be
    // sent): one commit holds all of them or none, whatever the store's thread is doing meanwhile.
    void SetTogether(const std::vector<std::pair<std::string, Value>>& values, bool durable);

    static std::optional<Value> Merged(const Config& config, const std::string& key,
                                       const std::optional<Value>& stored,
                                       const std::optional<Value>& session);

  private:
    Prefs() = default;
    // A write handed to the store's thread; `relative` while the session has not been merged yet.
    struct Op {
        std::string key;
        std::optional<Value> value;
        bool durable = false;
        bool relative = false;
    };
    struct Note {
        bool warn;
        std::string text;
    };
    void OpenFile();
    void Enqueue(const std::string& key, bool durable);
    void TraceWrite(const std::string& key, const int32_t* i, const std::string* s) const;
    void StartWriter();
    void StopWriter();

    // --- the store's thread (or the main loop on the web, where there are no threads) ---
    void WriterLoop();
    // One pass: takes the queued writes, loads a held file once it frees, commits what is unsaved.
    void WriterPass(std::unique_lock<std::mutex>& lock);
    // Reads a file that was held elsewhere and merges the session into it; SQLite's code when it cannot yet.
    int TryLoadHeldFile();
    int CommitUnsaved();
    int StoreRow(const std::string& key, const std::optional<Value>& value);
    int Run(sqlite3_stmt*& cached, const char* sql);
    void SetSync(bool extra);
    void FinalizeStatements();
    void SyncDirectory();
    void ReportFailure(int rc);
    void Say(bool warn, std::string text); // a log line, written by the main loop

    Config config_;
    // Main loop only.
    Values values_;
    bool waitingForFile_ = false; // the session runs from defaults; writes are relative to them
    bool fileBacked_ = false;
    State state_ = State::MemoryOnly;
    std::string path_;
    std::string movedAside_;
    FolderLock lock_;
    std::vector<std::string> untraced_;   // prefixes of keys never traced (KeepOutOfTrace)
    std::vector<std::string> secretKeys_; // written by SetSecretString: their values are never traced

    // Shared with the store's thread, under `mutex_`.
    std::mutex mutex_;
    std::condition_variable wake_;    // work for the store's thread
    std::condition_variable settled_; // a pass of the store's thread is over
    std::vector<Op> queue_;
    std::vector<Note> notes_;
    std::optional<Values> loaded_; // the held file as read at the merge, for the main loop to merge too
    State writerState_ = State::MemoryOnly;
    uint64_t requested_ = 0; // passes asked for by Flush and Save
    uint64_t finished_ = 0;  // the last request a finished pass covered
    bool syncRequested_ = false;
    int flushWaiters_ = 0;       // while someone waits, a held file is tried again without a pause
    bool allSaved_ = true;       // nothing queued or unsaved at the end of the last pass
    bool heldElsewhere_ = false; // the last failure was another program holding the file
    bool stop_ = false;
    std::atomic<bool> news_{false}; // notes, a state change or a loaded file for Poll
    std::thread writer_;
    bool threaded_ = false;

    // The store's thread only (after Open).
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* syncExtra_ = nullptr;
    sqlite3_stmt* syncFull_ = nullptr;
    struct Pending {
        std::optional<Value> value;
        bool durable = false;
        bool relative = false;
    };
    std::map<std::string, Pending, std::less<>> unsaved_; // the newest write of each key not yet in the file
    std::optional<Values> mergeBase_; // the file as it was when the session was merged into it
    bool fileHeld_ = false;           // the file has not been read yet: another program held it
    bool directoryDirty_ = false;     // a commit since the folder was last synced
    bool failureReported_ = false;    // a failed commit was logged; the next ones are not, until one works
    int64_t nextTryMs_ = 0;           // when a failed commit or a held file is tried again
    std::string dirPath_;             // the folder synced after a commit
};

} // namespace sl
