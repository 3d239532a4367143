#pragma once
// One game at a time on a data folder: an advisory lock on a file beside the store, which the system
// drops when the holder exits or crashes, so a stale lock file never blocks. Stores of this process on
// the same folder share the lock (tests open several at once); a second game finds it taken.
#include <string>
#include <utility>

namespace sl {

class Prefs;

class FolderLock {
  public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // The lock file, beside the store.
    void SetPath(std::string lockPath) { path_ = std::move(lockPath); }
    // Takes the lock for `store`; false (logged) when another game holds it or it cannot be taken.
    // Another store of this process on the folder first saves what it wrote, waiting up to `waitMs`.
    bool Take(Prefs& store, const std::string& storePath, int waitMs);
    // Lets go for `store`; the last store of this process to go drops the lock. The file stays.
    void Release(Prefs& store);

    const std::string& path() const { return path_; }
    // True when another running game holds the lock.
    bool inUse() const { return inUse_; }
    // Why the lock could not be taken at all (the lock file is a folder, say), or empty.
    const std::string& error() const { return error_; }

  private:
    std::string path_;
    std::string key_; // set while held
    std::string error_;
    bool inUse_ = false;
};

} // namespace sl
