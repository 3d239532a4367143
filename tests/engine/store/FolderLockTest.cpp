// One game at a time on a data folder: a second is refused while the first runs, and the lock works
// where it can and says so where it cannot be taken.
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "engine/store/PrefsFixture.h"
#include "support/StoreFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sl {
namespace {

using namespace test;
using FolderLockTest = PrefsTest;

// A child process stands for a second game: it opens the folder, reports, and waits to be told to go.
class SecondGame {
  public:
    explicit SecondGame(const std::string& dir) {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(go[1]);
            auto p = Prefs::Open(dir);
            p->SetInt("inGameCurrency", 676, true);
            char b = p->Flush(5000) && p->persistent() ? 1 : 0;
            (void)!write(ready[1], &b, 1);
            (void)!read(go[0], &b, 1);
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        char b = 0;
        opened_ = read(ready[0], &b, 1) == 1 && b == 1;
        close(ready[0]);
        go_ = go[1];
    }
    // Ends it as a crash would, leaving its lock file behind.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~SecondGame() {
        if (go_ >= 0) close(go_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool opened() const { return opened_; }

  private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool opened_ = false;
};

TEST_F(FolderLockTest, SecondGameOnTheFolderIsRefusedUntilTheFirstEndsEvenByACrash) {
    SecondGame first(dir_);
    ASSERT_TRUE(first.opened());
    {
        auto p = Prefs::Open(dir_, GameConfig());
        EXPECT_TRUE(p->folderInUse());
        EXPECT_FALSE(p->persistent());
        EXPECT_EQ(p->GetInt("inGameCurrency"), 0);
        p->SetInt("inGameCurrency", 1, true);
        EXPECT_EQ(Events(TakeTrace(), "log", "Another game is using the data folder").size(), 1u);
    }
    {
        // Stores of one game share the folder's lock.
        SCOPED_TRACE("in one process");
        first.Kill();
        ASSERT_TRUE(fs::exists(dir_ + "/snowline.lock"));
        auto a = Prefs::Open(dir_, GameConfig());
        auto b = Prefs::Open(dir_, GameConfig());
        EXPECT_FALSE(a->folderInUse());
        EXPECT_FALSE(b->folderInUse());
        EXPECT_TRUE(a->persistent());
        EXPECT_EQ(a->GetInt("inGameCurrency"), 676);
    }
    // Once this process closes its stores, another process gets the folder.
    SecondGame next(dir_);
    EXPECT_TRUE(next.opened());
}

// Runs `body` as a user without root's right to write any file: in place for such a user, else in a
// child that gives up root (its assertions print there and decide its exit code).
void AsNormalUser(const fs::path& root, const std::function<void()>& body) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() != 0) {
        body();
        return;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << entry.path();
    ASSERT_EQ(lchown(root.c_str(), kNobody, kNobody), 0);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
        body();
        // Only its own output: the trace it inherited stays the parent's.
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the checks as a normal user failed";
}

TEST_F(FolderLockTest, TheFolderLockWorksOnAReadOnlyLockFileAndRefusesWhenItCannotBeTakenAtAll) {
    struct Case {
        const char* name;
        std::function<void(const std::string& lock)> make;
        bool refused; // the lock cannot be taken: the store stays off the file
        const char* says;
    } cases[] = {
        {"a read-only lock file",
         [](const std::string& lock) {
             WriteAll(lock, "");
             fs::permissions(lock, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         false, ""},
        {"a folder in its place", [](const std::string& lock) { fs::create_directories(lock + "/inside"); },
         true, "is not a file"},
        {"a FIFO in its place", [](const std::string& lock) { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); },
         true, "is not a file"},
        {"a lock file no one may read",
         [](const std::string& lock) {
             WriteAll(lock, "");
             fs::permissions(lock, fs::perms::none);
         },
         true, "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        {
            auto p = Prefs::Open(dir_);
            p->SetInt("inGameCurrency", 300, true);
        }
        const std::string lock = dir_ + "/snowline.lock";
        fs::remove(lock);
        c.make(lock);
        AsNormalUser(root_, [&] {
            {
                auto p = Prefs::Open(dir_, GameConfig());
                EXPECT_EQ(p->folderLockFailed(), c.refused);
                EXPECT_FALSE(p->folderInUse());
                EXPECT_EQ(p->persistent(), !c.refused);
                EXPECT_EQ(p->GetInt("inGameCurrency"), c.refused ? 0 : 300);
                if (c.refused) {
                    EXPECT_NE(p->folderLockError().find(c.says), std::string::npos) << p->folderLockError();
                    p->SetInt("inGameCurrency", 1, true);
                } else {
                    // The read-only lock keeps a second game out as well as a writable one does.
                    SecondGame second(dir_);
                    EXPECT_FALSE(second.opened());
                    p->SetInt("inGameCurrency", 310, true);
                }
            }
            EXPECT_EQ(test::ReadStoredValue(db(), "inGameCurrency"), c.refused ? "300" : "310");
        });
        std::error_code ec;
        fs::permissions(lock, fs::perms::owner_all, ec);
    }
}

} // namespace
} // namespace sl
