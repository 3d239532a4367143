// The leaderboard's own file in the data folder: a damaged one is set aside beside it and made anew,
// with what can still be read of it carried over (this device's key, the scores kept to send later),
// and the game's board works at once; a file another program holds is never set aside.
#include "app/GameRunner.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Text.h"
#include "online/LeaderboardService.h"
#include "online/ScoreOutbox.h"
#include "skier/Player.h"
#include "support/TestEngine.h"
#include "support/TraceLog.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>

namespace sl::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFile = "leaderboard.db";

// The fixed seed gives the same bytes on each run, so a failure can be repeated. The cast to char
// keeps the low 8 bits of each 32-bit number.
std::string Garbage(size_t n) {
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen());
    return s;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Goes through the trace's "log" events and keeps, in trace order, the texts that contain `part`.
// An event without a text counts as an empty one instead of throwing.
std::vector<std::string> Logs(const std::vector<Json>& trace, const std::string& part) {
    std::vector<std::string> found;
    for (const Json& j : Events(trace, "log"))
        if (j.value("text", "").find(part) != std::string::npos) found.push_back(j["text"]);
    return found;
}

// The game on a data folder, headless, one short run.
struct Game {
    Options options;
    std::unique_ptr<GameRunner> runner;
    // The data folder depends on `dir` alone, while the trace and input files carry `name`. Two
    // games on one TempDir therefore share the leaderboard file but not their traces, which is how
    // a restart is played. `dir` must outlive the game.
    Game(const TempDir& dir, const std::string& name) {
        Log::SetQuiet(true);
        options.headless = true;
        options.scene = "PlayScene";
        options.dataDir = (dir.path / "data").string();
        options.tracePath = (dir.path / (name + ".jsonl")).string();
        options.inputFile = dir.File(name + ".txt", "1.5 key space down\n1.6 key space up\n");
        runner = std::make_unique<GameRunner>(options);
        std::string err;
        EXPECT_TRUE(runner->Init(err)) << err;
    }
    std::string TextOf(const std::string& name) {
        for (auto& o : runner->engine().activeScene().objects())
            if (o->name() == name)
                if (Text* t = o->GetComponent<Text>()) return t->text();
        return "<none>";
    }
    // Counts frames, not wall time: at 60 a second, 1 allows 60 steps and 30 allows 1800. `done`
    // is asked before each step and once more at the end, so a condition met by the last step
    // still counts.
    bool Until(const std::function<bool()>& done, double seconds) {
        for (int i = 0; i < int(seconds * 60) && !done(); ++i)
            runner->Step();
        return done();
    }
    // Ends the game before its trace is read. TextOf, Until and any reference to the engine must
    // not be used after this call.
    std::vector<Json> Trace() {
        runner.reset();
        return ReadTrace(options.tracePath);
    }
};

TEST(LeaderboardFile, AGarbageFileIsSetAsideAndTheBoardWorksFromTheFirstStart) {
    TempDir dir;
    const fs::path data = dir.path / "data";
    fs::create_directories(data);
    const std::string garbage = Garbage(8192);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the game opens it.
    std::ofstream(data / kFile, std::ios::binary) << garbage;

    int meters = 0;
    {
        Game g(dir, "first");
        Engine& e = g.runner->engine();
        ASSERT_TRUE(g.Until([&] { return !e.prefs().GetString("PlayerID").empty(); }, 1)) << "no session";
        const std::string id = e.prefs().GetString("PlayerID");
        // With no entries the names column is its heading alone, so any other text means the run's
        // score has arrived.
        ASSERT_TRUE(g.Until([&] { return g.TextOf("playerNames") != "Player\n"; }, 30))
            << "no score on the board";
        // The cast drops the fraction, as the board lists whole numbers. It has to be read here,
        // while the engine still exists.
        meters = int(e.FindObjectOfType<Player>()->getDistance());
        EXPECT_EQ(g.TextOf("playerNames"), "Player\n1. " + id + "\n");
        EXPECT_EQ(g.TextOf("playerScores"), "Score\n" + std::to_string(meters) + "\n");
        auto trace = g.Trace();
        auto said = Logs(trace, "The leaderboard file");
        ASSERT_EQ(said.size(), 1u);
        // The words in brackets are SQLite's own message for a file without a valid database
        // header.
        EXPECT_NE(said[0].find("cannot be read (file is not a database)"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("kept as " + (data / kFile).string() + ".corrupt-1"), std::string::npos)
            << said[0];
        EXPECT_NE(said[0].find("the scores it kept to send later could not be read and are lost"),
                  std::string::npos)
            << said[0];
        EXPECT_TRUE(Logs(trace, "could not be set up").empty());
        EXPECT_TRUE(Logs(trace, "Failed").empty());
        EXPECT_TRUE(Logs(trace, "Could not start session").empty());
    }
    EXPECT_EQ(ReadAll(data / (std::string(kFile) + ".corrupt-1")), garbage)
        << "the damaged file is kept as it was";

    // The new file holds: the next start finds the run on the board and sets nothing aside.
    Game again(dir, "second");
    // One second of frames ends before the script's key press at 1.5, so the entry found here
    // comes from the file and not from a new run.
    ASSERT_TRUE(again.Until([&] { return again.TextOf("playerNames") != "Player\n"; }, 1));
    // Compares just the heading and the first score: "Score\n" is 6 characters, so 42 meters would
    // compare the first 8.
    EXPECT_EQ(again.TextOf("playerScores").substr(0, 6 + std::to_string(meters).size()),
              "Score\n" + std::to_string(meters));
    auto trace = again.Trace();
    EXPECT_TRUE(Logs(trace, "The leaderboard file").empty());
    EXPECT_FALSE(fs::exists(data / (std::string(kFile) + ".corrupt-2")));
}

// A file made by the game itself, with this device's key and two scores kept to send, then broken in
// the middle of a table behind them.
std::string MakeDamagedFile(const fs::path& data, std::vector<KeptScore>& kept) {
    sqlite3* db = OpenLeaderboardFile(data.string());
    const std::string secret = DeviceSecret(db);
    ScoreOutbox outbox(db);
    // The caller later compares these with the loaded scores index by index, so their order
    // matters.
    kept = {{"run-aaaaaaaa", "LiveLeader", 120, ""}, {"run-bbbbbbbb", "LiveLeader", 340, ""}};
    for (const KeptScore& k : kept)
        outbox.Keep(k);
    // 200 rows of 1000 bytes take at least 48 pages of 4096 bytes. Being added last, they lie
    // behind the key and the kept scores and give the damage below a place to land.
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TABLE filler(x BLOB);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                           " INSERT INTO filler SELECT randomblob(1000) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closing the last connection moves any write-ahead log into the main file. Without this, the
    // bytes overwritten below might not be the ones a later open reads.
    sqlite3_close(db);
    constexpr long kPage = 4096;
    // Opening for both reading and writing keeps the existing content; writing alone would empty
    // the file.
    std::fstream f(data / kFile, std::ios::in | std::ios::out | std::ios::binary);
    // The junk covers bytes 122880 to 143359, the 31st to 35th pages. The file header and the
    // first pages stay whole, so SQLite still takes the file for a database and the damage shows
    // only when those pages are read.
    f.seekp(30 * kPage);
    const std::string junk(5 * kPage, '\xff');
    f.write(junk.data(), std::streamsize(junk.size()));
    return secret;
}

TEST(LeaderboardFile, WhatCanStillBeReadOfADamagedFileIsCarriedOverAndTheLogSaysWhat) {
    struct Case {
        const char* what;
        std::function<std::string(const fs::path&, std::vector<KeptScore>&)> make; // the secret to keep
        const char* says;
    } cases[] = {
        {"a broken table behind the key and the kept scores", MakeDamagedFile,
         "2 score(s) it kept to send later are carried over, and this device keeps its player"},
        {"garbage",
         [](const fs::path& data, std::vector<KeptScore>&) {
             std::ofstream(data / kFile, std::ios::binary) << Garbage(4096);
             return std::string();
         },
         "the scores it kept to send later could not be read and are lost, and this device starts as a new "
         "player"},
        {"a folder in its place",
         [](const fs::path& data, std::vector<KeptScore>&) {
             // The file's own path becomes a folder, and one that is not empty.
             fs::create_directories(data / kFile / "inside");
             return std::string();
         },
         "(a folder or other non-file is in its place)"},
    };
    // Each case has its own engine and folder, so the file set aside gets number 1 each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEngine e;
        TempDir dir;
        const fs::path data = dir.path / "data";
        fs::create_directories(data);
        std::vector<KeptScore> kept;
        const std::string secret = c.make(data, kept);
        // Opened after the damage is done, so the log lines counted below come from the one
        // opening under test.
        e->trace.Open((dir.path / "trace.jsonl").string());

        sqlite3* db = OpenLeaderboardFile(data.string());
        ASSERT_NE(db, nullptr);
        EXPECT_TRUE(fs::exists(data / (std::string(kFile) + ".corrupt-1")));
        // An empty secret means the case left no readable key, so there is nothing to compare.
        if (!secret.empty()) {
            EXPECT_EQ(DeviceSecret(db), secret);
        }
        std::vector<KeptScore> carried = ScoreOutbox(db).Load();
        // For the cases that kept nothing, this checks that the new outbox is empty. It also
        // guards the indexing below.
        ASSERT_EQ(carried.size(), kept.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(carried[i].runId, kept[i].runId);
            EXPECT_EQ(carried[i].score, kept[i].score);
        }
        // The new file is whole and in the place of the old one.
        char* check = nullptr;
        // A sound database answers with the single row "ok". The row's text is valid only during
        // the callback, so it is copied with SQLite's allocator and released with sqlite3_free.
        EXPECT_EQ(sqlite3_exec(
                      db, "PRAGMA quick_check",
                      [](void* out, int, char** v, char**) {
                          *static_cast<char**>(out) = sqlite3_mprintf("%s", v[0]);
                          return 0;
                      },
                      &check, nullptr),
                  SQLITE_OK);
        EXPECT_STREQ(check, "ok");
        sqlite3_free(check);
        sqlite3_close(db);
        EXPECT_TRUE(fs::is_regular_file(data / kFile));

        // Closed before reading, so that the log event is in the file.
        e->trace.Close();
        auto said = Logs(ReadTrace((dir.path / "trace.jsonl").string()), "The leaderboard file");
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
    }
}

TEST(LeaderboardFile, AFileAnotherProgramHoldsIsUsedAsItIsAndNeverSetAside) {
    TestEngine e;
    TempDir dir;
    std::vector<KeptScore> kept = {{"run-cccccccc", "LiveLeader", 77, ""}};
    std::string secret;
    {
        sqlite3* db = OpenLeaderboardFile(dir.str());
        secret = DeviceSecret(db);
        ScoreOutbox(db).Keep(kept[0]);
        sqlite3_close(db);
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path / kFile).c_str(), &other), SQLITE_OK);
    // In write-ahead mode BEGIN EXCLUSIVE alone would still let others read; the exclusive locking
    // mode shuts them out as well.
    ASSERT_EQ(
        sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3* db = OpenLeaderboardFile(dir.str());
    EXPECT_FALSE(fs::exists(dir.path / (std::string(kFile) + ".corrupt-1")));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    // In exclusive locking mode the COMMIT does not give up the file lock. Closing the connection
    // does, so the reads below have to come after it.
    sqlite3_close(other);
    // Once the other program lets go, the same file answers with its key and kept score.
    EXPECT_EQ(DeviceSecret(db), secret);
    ASSERT_EQ(ScoreOutbox(db).Load().size(), 1u);
    EXPECT_EQ(ScoreOutbox(db).Load()[0].runId, "run-cccccccc");
    sqlite3_close(db);
}

} // namespace
} // namespace sl::test
