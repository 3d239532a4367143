#include "engine/core/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace sl {

namespace fs = std::filesystem;

namespace {
// Guards both Targets and Failures. It is not recursive, so NoteFailure must not be called while
// it is held.
std::mutex gMutex;
std::set<std::string>& Targets() {
    static std::set<std::string> targets; // the outputs open in this process, by resolved path
    return targets;
}
std::vector<std::string>& Failures() {
    static std::vector<std::string> failures;
    return failures;
}

// One spelling per file, so "a/../x" and "./x" are seen as the same target.
std::string TargetKey(const std::string& path) {
    // The file need not exist yet: weakly_canonical resolves the leading part that does and
    // normalises the rest. On an error the path as given is the key.
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path : p.string();
}

constexpr int kMaxLinkHops = 40; // as many links as the system itself follows in one path

mode_t NewFileMode() {
    // umask can only be read by setting it, so the old value is put back at once. A mask of 022
    // gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
} // namespace

std::string OutputFile::FinalTarget(const std::string& path) {
    std::error_code ec;
    if (struct stat st{}; ::stat(path.c_str(), &st) == 0) {
        // A stream (a pipe behind /dev/fd, a device) is written where it is named.
        if (!S_ISREG(st.st_mode)) return path;
        fs::path real = fs::canonical(path, ec);
        return ec ? path : real.string();
    }
    // A link to a name not there yet: followed by hand, since the system resolves only what exists.
    fs::path p = path;
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        if (!fs::is_symlink(fs::symlink_status(p, ec))) return p.string();
        fs::path to = fs::read_symlink(p, ec);
        if (ec) return p.string();
        // A relative link is read from the folder the link is in.
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return {};
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::NoteFailure(const std::string& message) {
    std::lock_guard<std::mutex> lock(gMutex);
    Failures().push_back(message);
}

std::vector<std::string> OutputFile::TakeFailures() {
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<std::string> out;
    out.swap(Failures());
    return out;
}

int OutputFile::Open(const std::string& path, bool streamsAllowed, std::string& error) {
    Discard();
    auto fail = [&](const std::string& what) {
        error = (path.empty() ? std::string("cannot write") : "cannot write " + path) + ": " + what;
        NoteFailure(error);
        return -1;
    };
    if (path.empty()) return fail("no file name given");
    // Through a link the file it names is written, even one not there yet, and the link stays.
    const std::string target = FinalTarget(path);
    if (target.empty()) return fail("its links lead round in a loop");
    std::string key = TargetKey(target);
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!Targets().insert(key).second) {
            error = "cannot write " + path + ": another output of this run already writes it";
            Failures().push_back(error);
            return -1;
        }
    }
    key_ = key;
    path_ = target;
    struct stat st {};
    bool exists = ::stat(path_.c_str(), &st) == 0;
    int fd = -1;
    if (exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        if (!streamsAllowed) {
            Release();
            return fail("it is a FIFO or device, and this file needs seeking; give a regular file");
        }
        fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            int err = errno;
            Release();
            return fail(std::strerror(err));
        }
        direct_ = true;
    } else if (exists && !S_ISREG(st.st_mode)) {
        Release();
        return fail(S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
    } else {
        // The temporary name sits in the target's folder, so the final rename never crosses disks.
        temp_ = path_ + ".XXXXXX";
        fd = ::mkstemp(temp_.data());
        if (fd < 0) {
            int err = errno;
            temp_.clear();
            Release();
            fs::path parent = fs::path(path_).parent_path();
            std::error_code ec;
            if (err == ENOENT && !parent.empty() && !fs::exists(parent, ec))
                return fail("the folder " + parent.string() + " does not exist");
            return fail(std::strerror(err));
        }
        ::fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode());
        direct_ = false;
    }
    open_ = true;
    return fd;
}

bool OutputFile::Sync(int fd) {
    // A stream has nothing to flush to a disk.
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return true;
    return false;
}

bool OutputFile::Publish(std::string& error) {
    if (!open_) return false;
    bool ok = true;
    if (!direct_ && std::rename(temp_.c_str(), path_.c_str()) != 0) {
        // The message is built before unlink can overwrite errno.
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        NoteFailure(error);
        ::unlink(temp_.c_str());
        ok = false;
    }
    temp_.clear();
    Release();
    return ok;
}

void OutputFile::Discard() {
    if (!open_) return;
    if (!direct_ && !temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    Release();
}

void OutputFile::Release() {
    // Empty when no claim is held, as after a refused Open.
    if (!key_.empty()) {
        std::lock_guard<std::mutex> lock(gMutex);
        Targets().erase(key_);
    }
    key_.clear();
    open_ = false;
}

} // namespace sl
