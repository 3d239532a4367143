// The persistent store: values survive a reopen, a write that cannot reach the disk keeps its value in
// memory, a file another program holds is waited for and merged, and keys are stored verbatim.
#include "engine/store/Prefs.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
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

// No Flush is called here: leaving the inner block destroys the first store, and the values have
// to be in the file by then for the second store to find them.
TEST_F(PrefsTest, ValuesSurviveAReopen) {
    {
        auto p = Prefs::Open(dir_);
        EXPECT_TRUE(p->persistent());
        EXPECT_EQ(p->path(), db());
        p->SetInt("highScore", 1234);
        p->SetInt("low", INT32_MIN);
        p->SetInt("high", INT32_MAX, true);
        p->SetString("PlayerID", "98765");
        // An empty string counts as a stored value: HasKey must find it after the reopen, and
        // GetString must return it rather than the fallback "x".
        p->SetString("blank", "");
        // The same key goes from integer to text, so the later write has to replace the type along
        // with the value.
        p->SetInt("replaced", 5);
        p->SetString("replaced", "now text");
        p->SetInt("gone", 9);
        p->DeleteKey("gone");
    }
    auto p = Prefs::Open(dir_);
    EXPECT_TRUE(p->movedAside().empty());
    EXPECT_EQ(p->GetInt("highScore"), 1234);
    EXPECT_EQ(p->GetInt("low"), INT32_MIN);
    EXPECT_EQ(p->GetInt("high"), INT32_MAX);
    EXPECT_EQ(p->GetString("PlayerID"), "98765");
    EXPECT_TRUE(p->HasKey("blank"));
    EXPECT_EQ(p->GetString("blank", "x"), "");
    EXPECT_EQ(p->GetString("replaced"), "now text");
    EXPECT_FALSE(p->HasKey("gone"));
    // Absent keys, and keys of the other type, read as the fallback.
    EXPECT_FALSE(p->HasKey("inGameCurrency"));
    EXPECT_EQ(p->GetInt("inGameCurrency"), 0);
    EXPECT_EQ(p->GetInt("inGameCurrency", 7), 7);
    EXPECT_EQ(p->GetString("unlockedplayer_0"), "");
    EXPECT_EQ(p->GetInt("PlayerID"), 0);
    EXPECT_EQ(p->GetString("highScore", "none"), "none");
}

TEST_F(PrefsTest, EveryWriteIsTraced) {
    auto p = Prefs::Open(dir_);
    p->SetInt("highScore", 42);
    p->SetString("unlockedplayer_1", "unlockedplayer_1", true);
    p->DeleteKey("highScore");
    // A store in memory writes to the same trace, so its line comes fourth, after the two sets and
    // the delete of the first store. It also opens without a log line, as the last check shows.
    auto mem = Prefs::InMemory();
    mem->SetInt("inGameCurrency", 115);
    auto lines = TakeTrace();
    auto prefs = Events(lines, "pref");
    ASSERT_EQ(prefs.size(), 4u);
    EXPECT_NE(prefs[0].find("\"key\":\"highScore\",\"value\":42"), std::string::npos) << prefs[0];
    EXPECT_NE(prefs[1].find("\"key\":\"unlockedplayer_1\",\"value\":\"unlockedplayer_1\""), std::string::npos)
        << prefs[1];
    EXPECT_NE(prefs[2].find("\"key\":\"highScore\",\"deleted\":true"), std::string::npos) << prefs[2];
    EXPECT_NE(prefs[3].find("\"key\":\"inGameCurrency\",\"value\":115"), std::string::npos) << prefs[3];
    EXPECT_TRUE(Events(lines, "log").empty());
}

// A secret and the keys kept out of the trace are stored like any other value but never traced; values
// written together are all in the file.
TEST_F(PrefsTest, SecretsAndKeysKeptOutOfTheTraceAreStoredButNeverTraced) {
    const std::string secret = "0123456789abcdef0123456789abcdef";
    {
        auto p = Prefs::Open(dir_);
        // The prefix is set before the first write to a matching key, since a line already traced
        // could not be taken back.
        p->KeepOutOfTrace("pendingScore.");
        p->SetSecretString("deviceKey", secret);
        p->SetTogether({{"inGameCurrency", 300}, {"pendingScore.run1", 812}, {"highScore", 812}}, true);
        p->DeleteKey("pendingScore.run1");
        p->SetTogether({{"pendingScore.run2", 90}}, true);
    }
    auto lines = TakeTrace();
    auto prefs = Events(lines, "pref");
    // Of the three values set together, two are traced, in the order given. The secret, both
    // pendingScore writes and the delete of pendingScore.run1 add no line, which leaves 2.
    ASSERT_EQ(prefs.size(), 2u);
    EXPECT_NE(prefs[0].find("\"key\":\"inGameCurrency\",\"value\":300"), std::string::npos) << prefs[0];
    EXPECT_NE(prefs[1].find("\"key\":\"highScore\",\"value\":812"), std::string::npos) << prefs[1];
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find(secret), std::string::npos) << l;
        EXPECT_EQ(l.find("deviceKey"), std::string::npos) << l;
        EXPECT_EQ(l.find("pendingScore"), std::string::npos) << l;
    }
    auto again = Prefs::Open(dir_);
    EXPECT_EQ(again->GetString("deviceKey"), secret);
    EXPECT_EQ(again->GetInt("inGameCurrency"), 300);
    EXPECT_EQ(again->GetInt("highScore"), 812);
    EXPECT_FALSE(again->HasKey("pendingScore.run1"));
    EXPECT_EQ(again->GetInt("pendingScore.run2"), 90);
    // Keys lists by prefix, and the deleted run1 must be gone from that list as well as from
    // HasKey.
    EXPECT_EQ(again->Keys("pendingScore."), std::vector<std::string>{"pendingScore.run2"});
}

TEST_F(PrefsTest, FolderThatCannotBeCreatedKeepsValuesInMemory) {
    // A plain file in the place of a parent folder makes creating the data folder fail for root
    // too, which permissions would not do.
    WriteAll(root_ / "a-file", "not a folder");
    auto p = Prefs::Open((root_ / "a-file" / "data").string());
    EXPECT_FALSE(p->persistent());
    p->SetInt("inGameCurrency", 300, true);
    p->SetString("PlayerID", "17");
    p->Save();
    EXPECT_EQ(p->GetInt("inGameCurrency"), 300);
    EXPECT_EQ(p->GetString("PlayerID"), "17");
    auto lines = TakeTrace();
    // Two writes and a Save follow the failed open, yet the notice appears once. The writes are
    // still traced, though they reach no file.
    EXPECT_EQ(Events(lines, "log", "memory only").size(), 1u);
    EXPECT_EQ(Events(lines, "pref").size(), 2u);
}

TEST_F(PrefsTest, ReadOnlyFolderOrFileKeepsValuesInMemory) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop writes by root";
    {
        SCOPED_TRACE("read-only folder, no store yet");
        fs::create_directories(dir_);
        // Without the write permission the folder can be entered and listed, but no store file can
        // be created in it.
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
        auto p = Prefs::Open(dir_);
        EXPECT_FALSE(p->persistent());
        p->SetInt("highScore", 5);
        EXPECT_EQ(p->GetInt("highScore"), 5);
        // The next block creates a real store in this same folder, so it needs its write
        // permission back.
        fs::permissions(dir_, fs::perms::owner_all);
    }
    {
        SCOPED_TRACE("read-only store");
        // The unnamed store is destroyed at the end of this statement, so the file is closed and
        // complete before its bytes are read for the comparison.
        Prefs::Open(dir_)->SetInt("highScore", 50);
        const std::string before = ReadAll(db());
        fs::permissions(db(), fs::perms::owner_read);
        auto p = Prefs::Open(dir_);
        EXPECT_FALSE(p->persistent());
        EXPECT_TRUE(p->movedAside().empty());
        // A file that can be read but not written still supplies its values; the 60 set next stays
        // in memory.
        EXPECT_EQ(p->GetInt("highScore"), 50);
        p->SetInt("highScore", 60);
        EXPECT_EQ(p->GetInt("highScore"), 60);
        // The store is closed before the comparison so that a write made on closing would show up
        // too.
        p.reset();
        EXPECT_EQ(ReadAll(db()), before);
    }
}

TEST_F(PrefsTest, FailedWritesKeepTheirValueLogOnceAndAreSavedLater) {
    auto p = Prefs::Open(dir_);
    p->SetInt("highScore", 1);
    // Gets the 1 into the file while the folder is still there. The TakeTrace after it drops the
    // earlier lines, so the counts below begin at the rename.
    ASSERT_TRUE(p->Flush(5000));
    TakeTrace();
    // With its folder moved away, the open store can no longer commit (this holds for root too).
    const std::string away = dir_ + "-away";
    fs::rename(dir_, away);
    p->SetInt("inGameCurrency", 10, true);
    p->SetInt("inGameCurrency", 20, true);
    p->SetString("PlayerID", "5");
    p->DeleteKey("highScore");
    EXPECT_EQ(p->GetInt("inGameCurrency"), 20);
    EXPECT_EQ(p->GetString("PlayerID"), "5");
    EXPECT_FALSE(p->HasKey("highScore"));
    EXPECT_FALSE(p->Flush(0)) << "nothing could reach the file";
    EXPECT_EQ(p->state(), Prefs::State::CannotSave);
    auto lines = TakeTrace();
    // Four changes fail to reach the file, three sets and one delete, but the failure is logged
    // once, while each change still gets its own pref line.
    EXPECT_EQ(Events(lines, "log", "Could not save").size(), 1u);
    EXPECT_EQ(Events(lines, "pref").size(), 4u);

    fs::rename(away, dir_);
    // No value is set again after the folder returns: the store has to have kept the pending
    // changes, the delete included, and write them now.
    EXPECT_TRUE(p->Flush(5000));
    EXPECT_EQ(p->state(), Prefs::State::Saving);
    EXPECT_EQ(Events(TakeTrace(), "log", "works again").size(), 1u);
    // Reading through a new store shows what the file holds, not what the old one still had in
    // memory.
    p.reset();
    p = Prefs::Open(dir_);
    EXPECT_EQ(p->GetInt("inGameCurrency"), 20);
    EXPECT_EQ(p->GetString("PlayerID"), "5");
    EXPECT_FALSE(p->HasKey("highScore"));
}

TEST_F(PrefsTest, WritesReachTheFileWithoutAFlushAndSurviveAKill) {
    // The child opens the store itself, after the fork, because an SQLite connection must not be
    // carried across one.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto p = Prefs::Open(dir_);
        p->SetInt("inGameCurrency", 115, true);
        p->SetString("unlockedplayer_2", "unlockedplayer_2", true);
        p->SetInt("currentPlayerSelected", 2, true);
        p->SetInt("highScore", 300);
        // The child never closes or flushes its store, so the values can reach the file only by
        // the store's own doing. The loop is there because pause returns after a handled signal.
        for (;;)
            pause();
    }
    // Killed the moment the last write shows in the file, as a crash would end the game.
    bool seen = false;
    // Watches the file from outside for up to 30 seconds. highScore is the value written last, so
    // once 300 shows, the three earlier writes are expected to be there too.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !seen && std::chrono::steady_clock::now() < end;) {
        seen = test::ReadStoredValue(db(), "highScore") == "300";
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked only after the kill and the waitpid, so a write that never shows does not leave the
    // child running.
    ASSERT_TRUE(seen);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto p = Prefs::Open(dir_);
    EXPECT_TRUE(p->movedAside().empty());
    EXPECT_EQ(p->GetInt("inGameCurrency"), 115);
    EXPECT_TRUE(p->HasKey("unlockedplayer_2"));
    EXPECT_EQ(p->GetInt("currentPlayerSelected"), 2);
    EXPECT_EQ(p->GetInt("highScore"), 300);
}

TEST_F(PrefsTest, KeysAndValuesWithQuotesAndSemicolonsAreStoredVerbatim) {
    // The last key is built with its length, 3 + 1 + 6 = 10 bytes; made from the literal alone it
    // would end at the zero byte and be just "nul".
    const std::vector<std::string> keys = {"x'); DROP TABLE prefs; --",
                                           "\"quoted\" key",
                                           "semi;colon",
                                           "O'Brien",
                                           "%s%n%d",
                                           "key\nwith newline",
                                           std::string("nul\0inside", 10)};
    {
        auto p = Prefs::Open(dir_);
        p->SetInt("highScore", 77);
        for (size_t i = 0; i < keys.size(); ++i)
            p->SetString(keys[i], keys[i] + "' OR '1'='1");
    }
    auto p = Prefs::Open(dir_);
    EXPECT_EQ(p->GetInt("highScore"), 77);
    for (const auto& k : keys)
        EXPECT_EQ(p->GetString(k), k + "' OR '1'='1") << k;
    // These are what two of the keys would become if cut short: the first at its quote, the last
    // at its zero byte.
    EXPECT_FALSE(p->HasKey("x"));
    EXPECT_FALSE(p->HasKey("nul"));
}

TEST_F(PrefsTest, StoreIsReadableWithTheSqliteCommandLineTool) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
    {
        auto p = Prefs::Open(dir_);
        p->SetInt("highScore", 321);
        p->SetString("PlayerID", "42");
    }
    // Upper case sorts before lower case in SQLite's default byte order, so PlayerID comes ahead
    // of highScore. The typeof column shows that the string "42" stays text and is not turned into
    // a number. Errors are sent to the same output so that a failure message shows them.
    const std::string cmd =
        "sqlite3 '" + db() + "' \"select key, value, typeof(value) from prefs order by key\" 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, f))
        out.append(buf, n);
    // pclose returns the tool's exit status. The output has been read to its end by now, so the
    // tool is not cut off while still writing.
    EXPECT_EQ(pclose(f), 0) << out;
    EXPECT_EQ(out, "PlayerID|42|text\nhighScore|321|integer\n");
}

TEST(PrefsDataDir, FollowsTheXdgDataFolder) {
    struct Env {
        const char* name;
        std::string saved;
        bool had;
    };
    // The environment belongs to the whole process and later tests see it, so both variables are
    // put back at the end. The flag keeps a variable that was unset apart from one that was empty.
    Env env[] = {{"XDG_DATA_HOME", "", false}, {"HOME", "", false}};
    for (Env& e : env) {
        const char* v = std::getenv(e.name);
        e.had = v != nullptr;
        if (v) e.saved = v;
    }
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home; // nullptr: unset
        const char* expect;
    };
    // Only an absolute XDG_DATA_HOME counts: "relative/data" and "" both fall back to HOME, giving
    // /home/p/.local/share/snowline, just as when it is unset. With neither variable set, the
    // folder is relative to the current one.
    const Case cases[] = {
        {"/xdg/data", "/home/p", "/xdg/data/snowline"},
        {"relative/data", "/home/p", "/home/p/.local/share/snowline"},
        {"", "/home/p", "/home/p/.local/share/snowline"},
        {nullptr, "/home/p", "/home/p/.local/share/snowline"},
        {nullptr, nullptr, "./snowline-data"},
    };
    for (const Case& c : cases) {
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        // EXPECT rather than ASSERT, because a mismatch must not return before the variables are
        // restored.
        EXPECT_EQ(Prefs::DefaultDataDir(), c.expect) << (c.xdg ? c.xdg : "(no XDG_DATA_HOME)");
    }
    for (Env& e : env)
        e.had ? setenv(e.name, e.saved.c_str(), 1) : unsetenv(e.name);
}

// Another program holding the file: it takes an exclusive lock now and lets go after `holdMs`,
// committing what it changed meanwhile.
class Holder {
  public:
    // The lock is taken before the constructor returns, so a store opened on the next line is sure
    // to meet it. The change stays invisible to other connections until the commit; an empty one
    // leaves a bare lock. Once the thread has started, the connection is left to it until the
    // join.
    Holder(const std::string& file, const std::string& change, int holdMs) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, ("BEGIN EXCLUSIVE; " + change).c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
        thread_ = std::thread([this, holdMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        });
    }
    // Waits for the commit, so a block that declares a Holder lasts at least as long as the hold,
    // and the file is free once the block is left.
    ~Holder() {
        thread_.join();
        sqlite3_close(db_);
    }

  private:
    sqlite3* db_ = nullptr;
    std::thread thread_;
};

// The game's merge rules, as the runner declares them to the store.
Prefs::Config MergingConfig(int openWaitMs) {
    // Keys in neither list, such as currentPlayerSelected, are expected to keep the stored value
    // when the file has one and to take the session's value when it has none.
    Prefs::Config c = GameConfig(openWaitMs);
    c.addedKeys = {"inGameCurrency"};
    c.greatestKeys = {"highScore"};
    return c;
}

// The store is closed on return. That matters because Holder sets no busy timeout: its BEGIN
// EXCLUSIVE would fail at once if a store still held a lock on the file.
void StoreProgress(const std::string& dir) {
    auto p = Prefs::Open(dir);
    p->SetInt("inGameCurrency", 1000, true);
    p->SetInt("highScore", 5000);
    p->SetInt("currentPlayerSelected", 1);
    p->SetString("unlockedplayer_1", "unlockedplayer_1");
}

TEST_F(PrefsTest, FileLockedAtStartUpIsWaitedForWithinTheWait) {
    fs::remove_all(dir_);
    StoreProgress(dir_);
    // The file says 1000 until the Holder commits 1005 after half a second. Reading 1005 below
    // therefore shows that Open waited for the commit and did not fall back to defaults.
    Holder other(db(), "UPDATE prefs SET value = 1005 WHERE key = 'inGameCurrency'", 500);
    auto p = Prefs::Open(dir_, MergingConfig(Prefs::kDefaultOpenWaitMs));
    EXPECT_FALSE(p->waitingForFile());
    EXPECT_EQ(p->state(), Prefs::State::Saving);
    EXPECT_EQ(p->GetInt("inGameCurrency"), 1005);
}

TEST_F(PrefsTest, FileLockedBeyondTheWaitIsMergedWithTheSessionOnceItFrees) {
    // The Holder commits 1005 gems, and what the session gained is added to that: 1005 + 15 =
    // 1020, 1005 + 3 = 1008, and 1005 + 300 - 300 = 1005. The best is the greater of the stored
    // 5000 and the session's, so 300 changes nothing and 6000 wins.
    struct Case {
        const char* name;
        int sessionGems, sessionBest, spent;
        int32_t gems, best;
    } cases[] = {
        {"gems earned, a shorter best", 15, 300, 0, 1020, 5000},
        {"a longer best", 3, 6000, 0, 1008, 6000},
        {"gems earned and spent on a character", 300, 0, 300, 1005, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        StoreProgress(dir_);
        // Declared outside the inner block so that the store outlives the Holder, whose destructor
        // waits for the commit. The merge can then happen after that block.
        std::unique_ptr<Prefs> p;
        {
            Holder other(db(), "UPDATE prefs SET value = 1005 WHERE key = 'inGameCurrency'", 1500);
            p = Prefs::Open(dir_, MergingConfig(50));
            EXPECT_TRUE(p->waitingForFile());
            // A store that waits for its file still counts as persistent, since its values are
            // meant to reach the file later.
            EXPECT_TRUE(p->persistent());
            EXPECT_EQ(p->state(), Prefs::State::WaitingForFile);
            EXPECT_TRUE(p->movedAside().empty());
            EXPECT_EQ(p->GetInt("inGameCurrency"), 0) << "the session starts from defaults";
            // The session plays from 0 gems, picks a character and unlocks another.
            p->SetInt("inGameCurrency", c.sessionGems, true);
            // Spending lowers the total the session set before, so 300 goes to 0 and the session's
            // net gain is nothing.
            if (c.spent) p->SetInt("inGameCurrency", c.sessionGems - c.spent, true);
            p->SetInt("highScore", c.sessionBest);
            p->SetString("unlockedplayer_2", "unlockedplayer_2", true);
            p->SetInt("currentPlayerSelected", 2, true);
            p->Save();
            EXPECT_FALSE(p->Poll()) << "nothing merged while the file is held";
        }
        // The lock is gone by now, so this call has time to read the file, merge it with the
        // session and write the result.
        EXPECT_TRUE(p->Flush(5000));
        EXPECT_FALSE(p->waitingForFile());
        EXPECT_EQ(p->state(), Prefs::State::Saving);
        // In memory and in the file alike: gems added to the stored ones, the greater best, both unlocks,
        // and the stored choice of character.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "in memory" : "in the file");
            // q is only a reference, so this pointer keeps the second store alive for its pass.
            // The first store stays open beside it, which means the values have to be in the file
            // without its being closed.
            std::unique_ptr<Prefs> reopened;
            Prefs& q = pass == 0 ? *p : *(reopened = Prefs::Open(dir_, MergingConfig(50)));
            EXPECT_EQ(q.GetInt("inGameCurrency"), c.gems);
            EXPECT_EQ(q.GetInt("highScore"), c.best);
            EXPECT_TRUE(q.HasKey("unlockedplayer_1"));
            EXPECT_TRUE(q.HasKey("unlockedplayer_2"));
            EXPECT_EQ(q.GetInt("currentPlayerSelected"), 1);
        }
        // Taking the trace also clears it for the next case, which would otherwise count this
        // case's line as well.
        EXPECT_EQ(Events(TakeTrace(), "log", "could be read at last").size(), 1u);
        // From then on, writes are the values the game holds.
        p->SetInt("inGameCurrency", c.gems + 7, true);
        p.reset();
        // In the first case this must be 1020 + 7 = 1027. A store that went on adding session
        // values to the stored ones would count the gems twice.
        EXPECT_EQ(Prefs::Open(dir_)->GetInt("inGameCurrency"), c.gems + 7);
    }
}

TEST_F(PrefsTest, AFileLockedAtQuitIsWaitedForAndWhatCouldNotBeSavedIsNamed) {
    // The store waits 1500 ms on quitting: a hold of 700 ms ends in time and the value is saved,
    // one of 3000 ms does not and the value is lost.
    struct Case {
        int holdMs;
        bool saved;
    } cases[] = {{700, true}, {3000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holdMs);
        fs::remove_all(dir_);
        StoreProgress(dir_);
        Prefs::Config config = MergingConfig(50);
        config.quitWaitMs = 1500;
        auto p = Prefs::Open(dir_, config);
        TakeTrace();
        {
            Holder other(db(), "", c.holdMs);
            p->SetInt("inGameCurrency", 1040, true);
            // Closes the store while the Holder still has the lock; after the block the file would
            // be free and there would be nothing to wait for.
            p.reset();
        }
        auto lost = Events(TakeTrace(), "log", "before the game ended");
        ASSERT_EQ(lost.size(), c.saved ? 0u : 1u);
        if (!c.saved) {
            EXPECT_NE(lost[0].find("another program held the file"), std::string::npos) << lost[0];
            // The message puts the key in quotes, and the trace escapes them as JSON, so a
            // backslash stands before each quote in the line.
            EXPECT_NE(lost[0].find("\\\"inGameCurrency\\\""), std::string::npos) << lost[0];
        }
        // The Holder changed nothing, so the file has either the new 1040 or the 1000 from
        // StoreProgress.
        EXPECT_EQ(Prefs::Open(dir_)->GetInt("inGameCurrency"), c.saved ? 1040 : 1000);
    }
}

// A file size limit stands in for a full disk: past it, the file grows no more.
TEST_F(PrefsTest, AFullDiskKeepsTheValuesInMemorySaysSoAndSavesThemOnceThereIsRoom) {
    {
        auto p = Prefs::Open(dir_);
        p->SetInt("inGameCurrency", 100, true);
    }
    // Empties the output buffers before the fork, so the child gets no copy of pending text that
    // it could print a second time.
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Its trace goes to a pipe nobody reads past the limit, so only the store meets it.
        std::signal(SIGXFSZ, SIG_IGN);
        // Test failures recorded in the child do not reach the parent, so each failed check sets
        // its own bit in the exit code: 5, for example, means checks 1 and 4 failed. The six bits
        // add up to 63, which fits the eight bits that waitpid passes on.
        int code = 0;
        auto check = [&code](bool ok, int bit) { code |= ok ? 0 : bit; };
        {
            auto p = Prefs::Open(dir_, GameConfig());
            rlimit before{};
            getrlimit(RLIMIT_FSIZE, &before);
            // Only the soft limit is lowered. The hard one stays as it was, so a process without
            // root's rights can raise the limit again. The limit is set in the child and leaves
            // the parent's alone.
            rlimit full = before;
            full.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &full);
            p->SetInt("inGameCurrency", 120, true);
            check(!p->Flush(2000), 1);
            check(p->state() == Prefs::State::DiskFull, 2);
            check(p->GetInt("inGameCurrency") == 120, 4);
            // Reading is not limited, so the file can still be checked: it must hold the old 100
            // while memory has 120.
            check(test::ReadStoredValue(db(), "inGameCurrency") == "100", 8);
            // Room again: the next try stores the value without another write asking for it.
            setrlimit(RLIMIT_FSIZE, &before);
            // Looks for up to 500 waits of 10 ms, about five seconds. The loop reads the file
            // directly and calls nothing on the store, so the retry has to come from the store
            // itself.
            for (int i = 0; i < 500 && test::ReadStoredValue(db(), "inGameCurrency") != "120"; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            check(test::ReadStoredValue(db(), "inGameCurrency") == "120", 16);
            p->Poll();
            check(p->state() == Prefs::State::Saving, 32);
        }
        // Leaves without running the fixture's TearDown, which would delete the folder the parent
        // is still using. The store was closed at the end of the block above.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this has to hold before WEXITSTATUS means
    // anything.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "failed checks, by bit: 1 flush said saved, 2 not full, 4 memory "
           "lost the value, 8 file changed, 16 not saved later, 32 still failing";
    // The parent opens the file afresh, which shows that the value outlived the process that wrote
    // it.
    EXPECT_EQ(Prefs::Open(dir_)->GetInt("inGameCurrency"), 120);
}

} // namespace
} // namespace sl
