// A damaged store file is kept aside, never overwritten, and the game starts from defaults in a new one;
// a value of the wrong type falls back for its own key only.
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
using StoreRecoveryTest = PrefsTest;

// A store written by the game, then cut short.
std::string RealDatabase(const std::string& dir) {
    {
        // The inner scope destroys the store before its file is read, so the bytes returned are
        // what a finished session leaves on disk. The 300 values of 100 characters hold 30,000
        // bytes, so a cut through the middle loses data and not just spare room.
        auto p = Prefs::Open(dir);
        for (int i = 0; i < 300; ++i)
            p->SetString("key" + std::to_string(i), std::string(100, char('a' + i % 26)));
    }
    return ReadAll(dir + "/snowline.db");
}

// Each case gets a folder of its own and is opened twice: the first open has to move the bad entry
// aside and start from defaults, the second has to find the new file sound and the value written
// to it.
TEST_F(StoreRecoveryTest, UnreadableFileIsKeptAsideAndDefaultsAreUsed) {
    struct Case {
        const char* name;
        // Puts the bad entry at the store's path and returns the bytes it holds.
        std::function<std::string(const std::string& dir, const std::string& db)> make;
    };
    const Case cases[] = {
        {"random bytes",
         [](const std::string&, const std::string& db) {
             WriteAll(db, RandomBytes(8192, 7));
             return ReadAll(db);
         }},
        {"database cut in half",
         [](const std::string& dir, const std::string& db) {
             // The first half still starts with a whole SQLite header, so the damage shows only in
             // what follows it.
             std::string whole = RealDatabase(dir);
             WriteAll(db, whole.substr(0, whole.size() / 2));
             return ReadAll(db);
         }},
        {"database cut inside its header",
         [](const std::string& dir, const std::string& db) {
             // An SQLite header is 100 bytes long. The first 60 keep the 16-byte signature at the
             // start but lose the rest of the fields.
             WriteAll(db, RealDatabase(dir).substr(0, 60));
             return ReadAll(db);
         }},
        {"index of keys damaged, rows intact",
         [](const std::string& dir, const std::string& db) {
             // The bytes are taken before the raw connection opens. That connection only runs
             // queries, so the page number it finds fits this copy.
             std::string bytes = RealDatabase(dir);
             sqlite3* raw = nullptr;
             sqlite3_open(db.c_str(), &raw);
             // Returns the first column of the first row, or 0 when there is no row. A statement
             // that fails to prepare also ends as 0, since stepping a null statement is an error
             // and finalizing one does nothing.
             auto number = [raw](const char* sql) {
                 sqlite3_stmt* q = nullptr;
                 sqlite3_prepare_v2(raw, sql, -1, &q, nullptr);
                 const size_t n = sqlite3_step(q) == SQLITE_ROW ? size_t(sqlite3_column_int(q, 0)) : 0;
                 sqlite3_finalize(q);
                 return n;
             };
             const size_t page = number("SELECT rootpage FROM sqlite_master WHERE type = 'index'");
             const size_t pageBytes = number("PRAGMA page_size");
             sqlite3_close(raw);
             EXPECT_GT(page, 1u);
             // SQLite numbers its pages from 1, so page n starts at (n - 1) * pageBytes: with
             // 4096-byte pages, page 3 covers bytes 8192 to 12287. Page 1 is left out because it
             // holds the header and the schema, and the upper bound keeps the replaced range
             // inside the file.
             if (page > 1 && page * pageBytes <= bytes.size())
                 bytes.replace((page - 1) * pageBytes, pageBytes, RandomBytes(pageBytes, 9));
             WriteAll(db, bytes);
             return bytes;
         }},
        {"empty file",
         [](const std::string&, const std::string& db) {
             WriteAll(db, "");
             return std::string();
         }},
        {"folder in place of the file",
         [](const std::string&, const std::string& db) {
             // The entry to be moved is a directory here, so the check further down reads the file
             // inside it instead of the entry itself.
             fs::create_directories(db);
             WriteAll(db + "/inside.txt", "still here");
             return std::string("still here");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir_ = (root_ / c.name).string();
        fs::create_directories(dir_);
        const std::string bytes = c.make(dir_, db());
        // Drops what was logged while the case was being made, as several cases open a store
        // themselves. The count of one warning below then covers only the open under test.
        TakeTrace();
        {
            auto p = Prefs::Open(dir_);
            const std::string aside = db() + ".corrupt-1";
            EXPECT_EQ(p->movedAside(), aside);
            if (fs::is_directory(aside))
                EXPECT_EQ(ReadAll(aside + "/inside.txt"), bytes);
            else
                EXPECT_EQ(ReadAll(aside), bytes);
            EXPECT_TRUE(p->persistent());
            // Three of the cases start from a database that held key1, so this also shows that no
            // rows are carried over from the damaged file.
            EXPECT_FALSE(p->HasKey("key1"));
            EXPECT_EQ(p->GetInt("highScore"), 0);
            auto logs = Events(TakeTrace(), "log", aside);
            EXPECT_EQ(logs.size(), 1u) << "a warning naming where the old file was kept";
            p->SetInt("highScore", 88);
        }
        // The fresh file works.
        auto p = Prefs::Open(dir_);
        EXPECT_TRUE(p->movedAside().empty());
        EXPECT_EQ(p->GetInt("highScore"), 88);
    }
}

TEST_F(StoreRecoveryTest, EarlierMovedAsideFilesAndTheirJournalAreNeverOverwritten) {
    fs::create_directories(dir_);
    WriteAll(db(), RandomBytes(4096, 1));
    // This open moves the random file to ".corrupt-1" and leaves a new store in its place; the
    // reset closes it before that file is emptied below.
    Prefs::Open(dir_).reset();
    // A second bad file, left empty beside a journal, goes to the next free name; the journal goes with it,
    // so that it is never rolled back into the fresh store.
    WriteAll(db(), "");
    // SQLite looks for a rollback journal under the database's own name plus "-journal". Moved as
    // ".corrupt-2-journal", it still matches the file it belonged to.
    const std::string journal = RandomBytes(2048, 3);
    WriteAll(db() + "-journal", journal);
    auto p = Prefs::Open(dir_);
    EXPECT_EQ(p->movedAside(), db() + ".corrupt-2");
    // The same size and seed give the same bytes, so the expected content can be made again
    // instead of being kept.
    EXPECT_EQ(ReadAll(db() + ".corrupt-1"), RandomBytes(4096, 1));
    EXPECT_TRUE(fs::exists(db() + ".corrupt-2"));
    EXPECT_EQ(ReadAll(db() + ".corrupt-2-journal"), journal);
    EXPECT_FALSE(fs::exists(db() + "-journal"));
    p->SetInt("highScore", 3);
    // The second open happens while p is still alive, so the 3 has to be readable without p being
    // closed first.
    EXPECT_EQ(Prefs::Open(dir_)->GetInt("highScore"), 3);
}

TEST_F(StoreRecoveryTest, ValuesEditedByHandOfAnotherTypeAreIgnored) {
    // The temporary store is gone at the end of this statement, before the raw connection edits
    // the same file.
    Prefs::Open(dir_)->SetInt("highScore", 12);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
    // 99999999999 is a proper integer but does not fit in 32 bits. Opened without a GameConfig, as
    // here, the store ignores such a row; the next test shows it saturating for a key read with
    // one.
    ASSERT_EQ(sqlite3_exec(raw,
                           "INSERT INTO prefs(key, value) VALUES ('huge', 99999999999), ('real', 2.5), "
                           "('blob', x'00ff'), ('nothing', NULL)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    auto p = Prefs::Open(dir_);
    EXPECT_TRUE(p->movedAside().empty());
    EXPECT_EQ(p->GetInt("highScore"), 12);
    for (const char* k : {"huge", "real", "blob", "nothing"})
        EXPECT_FALSE(p->HasKey(k)) << k;
    EXPECT_EQ(Events(TakeTrace(), "log", "Ignoring").size(), 4u);
}

// A failed ASSERT returns from this helper only, so the calling test would carry on.
void Exec(const std::string& file, const std::string& sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(raw);
}

TEST_F(StoreRecoveryTest, IntegerKeysOfAnotherTypeAreConvertedWhenCleanOtherwiseOnlyThatKeyFallsBack) {
    struct Case {
        const char* stored; // SQL literal put under "inGameCurrency"
        bool converted;     // read as `value`; otherwise the key falls back to 0 and says so
        int32_t value;
    } cases[] = {
        {"'500'", true, 500},
        {"'-3'", true, -3},
        {"'+7'", true, 7},
        {"'2147483647'", true, INT32_MAX},
        {"500.0", true, 500},
        {"99999999999", true, INT32_MAX}, // an integer too large for 32 bits saturates
        {"-99999999999", true, INT32_MIN},
        {"'5OO'", false, 0},
        {"' 500'", false, 0},
        {"'500 '", false, 0},
        {"''", false, 0},
        {"'-'", false, 0},
        {"'2147483648'", false, 0},
        {"'1e3'", false, 0},
        {"'5e2'", false, 0},
        {"'0x10'", false, 0},
        {"'500.5'", false, 0},
        {"500.5", false, 0},
        {"2.5", false, 0},
        {"x'00ff'", false, 0},
        {"NULL", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Starting from no folder keeps the rows of one case out of the next.
        fs::remove_all(dir_);
        {
            auto p = Prefs::Open(dir_);
            p->SetInt("highScore", 12);
            p->SetString("unlockedplayer_3", "unlockedplayer_3");
        }
        // The literal goes into the SQL as it is, so its quotes decide the stored type: '500' is
        // text, 500.0 is a real. PlayerID holds text that looks like a number and must still read
        // back as the string "42".
        Exec(db(), std::string("INSERT INTO prefs(key, value) VALUES ('inGameCurrency', ") + c.stored +
                       "), ('PlayerID', '42')");
        TakeTrace();
        auto p = Prefs::Open(dir_, GameConfig());
        EXPECT_TRUE(p->persistent());
        EXPECT_TRUE(p->movedAside().empty()) << "one bad value never moves the whole store aside";
        EXPECT_EQ(p->GetInt("inGameCurrency"), c.value);
        EXPECT_EQ(p->HasKey("inGameCurrency"), c.converted);
        // Every other key keeps its value.
        EXPECT_EQ(p->GetInt("highScore"), 12);
        EXPECT_TRUE(p->HasKey("unlockedplayer_3"));
        EXPECT_EQ(p->GetString("PlayerID"), "42");
        // The pattern contains a backslash before each quote, because quotes appear escaped in the
        // trace.
        auto named = Events(TakeTrace(), "log", "\\\"inGameCurrency\\\" starts from its default");
        EXPECT_EQ(named.size(), c.converted ? 0u : 1u);
        if (!c.converted) {
            // The next write of the key replaces the bad value; the rest of the file is untouched.
            p->SetInt("inGameCurrency", 30, true);
            // Closes the store first, so the 30 read below comes from the file.
            p.reset();
            auto after = Prefs::Open(dir_, GameConfig());
            EXPECT_EQ(after->GetInt("inGameCurrency"), 30);
            EXPECT_EQ(after->GetInt("highScore"), 12);
        }
    }
}

} // namespace
} // namespace sl
