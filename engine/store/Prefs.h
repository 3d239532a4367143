#pragma once
// The persistent store: integer and text values by key, kept in one SQLite file in the data directory.
// Reading an absent key gives 0 or the empty text. A file that is not a database, is damaged or cannot
// be opened is moved aside (kept, never deleted), logged in plain words, and the game starts from
// defaults. A read-only or full disk is logged and play goes on with the values in memory. A file that
// another connection holds is waited for; a store that could not be read never writes. One game at a time
// uses a data folder: a second one finds the folder's lock taken and is refused.
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sl {

class Prefs {
  public:
    static constexpr int kDefaultOpenWaitMs = 5000; // how long start-up waits for a file another holds (ms)

    struct Config {
        std::string fileName = "snowline.db";
        // Keys the game reads as integers: a clean number stored as text or real is converted, any other
        // value under them makes the file damaged. Other keys keep their integer or text as stored.
        std::vector<std::string> integerKeys;
        int openWaitMs = kDefaultOpenWaitMs;
    };

    // Opens (or creates) `<dataDir>/<fileName>`; creates the directory when missing.
    static std::unique_ptr<Prefs> Open(const std::string& dataDir,
                                       const std::string& fileName = "snowline.db");
    static std::unique_ptr<Prefs> Open(const std::string& dataDir, const Config& config);
    // A store that keeps values in memory only (tests, or when no directory is writable).
    static std::unique_ptr<Prefs> InMemory();
    ~Prefs();

    int32_t GetInt(const std::string& key, int32_t fallback = 0) const;
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    bool HasKey(const std::string& key) const;
    // Writes take effect in memory at once and are written to the file in their own transaction.
    // `durable` asks for a full sync of that commit (gems, purchases, unlocks).
    void SetInt(const std::string& key, int32_t value, bool durable = false);
    void SetString(const std::string& key, const std::string& value, bool durable = false);
    void DeleteKey(const std::string& key);
    // Flushes: writes again any value an earlier write failed to store, and makes every write so far
    // durable.
    void Save();

    const std::string& path() const { return path_; }
    // The file a damaged store was moved to at open, or empty.
    const std::string& movedAside() const { return movedAside_; }
    // True when writes go to the file (false in memory, or when the file could only be read).
    bool persistent() const { return db_ != nullptr; }
    // True when another running game holds the data folder's lock; this store then neither reads nor
    // writes the file.
    bool folderInUse() const { return folderInUse_; }
    // The lock file beside the store that keeps a second game out of the folder.
    const std::string& lockPath() const { return lockPath_; }
    // The XDG data directory for the game ($XDG_DATA_HOME/snowline or ~/.local/share/snowline).
    static std::string DefaultDataDir();
    // Renames a damaged SQLite file (and its journal and WAL files) to the first free
    // `<path>.corrupt-<n>`; returns that name, or empty with the reason in `error`.
    static std::string MoveAside(const std::string& path, std::string& error);

  private:
    Prefs() = default;
    using Value = std::variant<int32_t, std::string>;
    void OpenFile(const Config& config);
    bool LockFolder();
    // Stores the key's value as it is in memory (deletes it when absent), in its own transaction.
    bool Write(const std::string& key, bool durable);
    // Writes every key whose last write failed, in one transaction.
    bool WriteUnsaved(bool durable);
    int StoreRow(const std::string& key);
    void ReportWriteFailure(int rc, const std::string& key);
    void SyncDirectory();
    // Runs a statement prepared once per connection, so a write in play parses nothing.
    int Run(sqlite3_stmt*& cached, const char* sql);
    void SetSync(bool extra);
    void FinalizeStatements();

    std::map<std::string, Value, std::less<>> values_;
    std::set<std::string, std::less<>> unsaved_; // keys whose value in memory is not in the file
    std::bitset<256> reported_;                  // write failures already logged, by SQLite primary code
    bool directoryDirty_ = false;                // a commit since the folder was last synced
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* syncExtra_ = nullptr;
    sqlite3_stmt* syncFull_ = nullptr;
    std::string dirPath_; // the folder synced after a commit
    std::string path_;
    std::string movedAside_;
    std::string lockPath_;
    std::string lockKey_; // set while this store holds the folder's lock
    bool folderInUse_ = false;
};

} // namespace sl
