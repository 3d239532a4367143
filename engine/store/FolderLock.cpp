#include "engine/store/FolderLock.h"

#include "engine/core/Log.h"
#include "engine/store/Prefs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace sl {

namespace fs = std::filesystem;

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
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}
} // namespace
#endif

bool FolderLock::Take(Prefs& store, const std::string& storePath, int waitMs) {
#ifdef __EMSCRIPTEN__
    (void)store, (void)storePath, (void)waitMs;
    return true;
#else
    const std::string key = LockKey(path_);
    HeldLock& held = HeldLocks()[key];
    if (held.users > 0 && held.owner != ::getpid()) {
        // Inherited from the process that forked this one: that process keeps the lock; this one asks anew.
        ::close(held.fd);
        held = HeldLock();
    }
    if (held.users > 0) {
        // This process has the folder already: what its other stores wrote is in the file first.
        for (Prefs* other : held.stores)
            other->Flush(waitMs);
        ++held.users;
        held.stores.push_back(&store);
        key_ = key;
        return true;
    }
    const std::string folder = fs::path(storePath).parent_path().string();
    auto refuse = [&](const std::string& why) {
        HeldLocks().erase(key);
        error_ = why;
        Log::Warn("The data folder %s cannot be locked: %s. Without the lock a second game could write over "
                  "this one's progress, so the store is not used.",
                  folder.c_str(), why.c_str());
        return false;
    };
    // A lock file that can only be read still takes the lock; a FIFO in its place must not block the open.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        const int err = errno;
        fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            const int readErr = errno;
            // A folder the game cannot write to cannot take a second writer either.
            if (!Exists(path_) && (err == EACCES || err == EROFS || err == EPERM)) {
                HeldLocks().erase(key);
                return true;
            }
            return refuse(path_ + " cannot be opened (" + std::strerror(readErr) + ")");
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(path_ + " is not a file; remove it, or give the game another folder");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK)
            return refuse("the lock on " + path_ + " cannot be taken (" + std::strerror(err) + ")");
        HeldLocks().erase(key);
        inUse_ = true;
        Log::Warn("Another game is using the data folder %s (it holds %s); only one game at a time can "
                  "keep its progress there.",
                  folder.c_str(), path_.c_str());
        return false;
    }
    held.fd = fd;
    held.users = 1;
    held.owner = ::getpid();
    held.stores.push_back(&store);
    key_ = key;
    return true;
#endif
}

void FolderLock::Release(Prefs& store) {
#ifdef __EMSCRIPTEN__
    (void)store;
#else
    if (!key_.empty()) {
        auto& held = HeldLocks();
        auto it = held.find(key_);
        if (it != held.end()) {
            std::erase(it->second.stores, &store);
            if (--it->second.users <= 0) {
                ::close(it->second.fd); // drops the lock; the file stays for the next game
                held.erase(it);
            }
        }
    }
#endif
}

} // namespace sl
