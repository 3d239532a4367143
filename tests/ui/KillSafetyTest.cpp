// A purchase or a reward survives the game being killed right after it: the game is started as its
// own process, the store is watched from outside, and the process is killed with SIGKILL the moment
// the last value of the purchase or reward shows in the file.
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "support/StoreFile.h"
#include "support/TraceLog.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sl::test {
namespace {

struct Case {
    const char* what;
    int gemsBefore;
    const char* script;
    const char* watchKey;   // the write that completes the purchase or reward
    const char* watchValue; // its value once written
    int gemsAfter;
    const char* unlockKey; // also present afterwards, or null
};

TEST(KillSafety, AKillRightAfterAPurchaseOrARewardKeepsGemsAndUnlocksConsistent) {
    const Case cases[] = {
        // The unlock key is written before the charge, so the charge is the purchase's last write.
        {"purchase", 150, "1.5 click SkinsButtonStartMenu\n2.0 click Character1Button\n", "inGameCurrency",
         "0", 0, "unlockedplayer_1"},
        {"reward", 250, "1.5 click SkinsButtonStartMenu\n2.5 click SkinsGemsAdButton\n", "inGameCurrency",
         "350", 350, nullptr},
    };
    Log::SetQuiet(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string data = (dir.path / "data").string();
        Prefs::Open(data)->SetInt("inGameCurrency", c.gemsBefore, true);
        const std::string script = dir.File("input.txt", c.script);
        const std::string db = data + "/snowline.db";

        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A long run, so the kill lands while the game is playing, not after it has exited.
            execl(SNOWLINE_BINARY, SNOWLINE_BINARY, "--headless", "--scene", "PlayScene", "--seconds", "3600",
                  "--data-dir", data.c_str(), "--input", script.c_str(), "--mute",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        bool seen = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            seen = test::ReadStoredValue(db, c.watchKey) == c.watchValue;
            if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(seen) << "the game never wrote " << c.watchKey;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the game had ended before the kill";

        auto after = Prefs::Open(data);
        EXPECT_EQ(after->GetInt("inGameCurrency"), c.gemsAfter);
        if (c.unlockKey) {
            EXPECT_TRUE(after->HasKey(c.unlockKey)) << "charged without the unlock";
        }
    }
}

} // namespace
} // namespace sl::test
