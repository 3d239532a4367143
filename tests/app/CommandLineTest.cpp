// The command line as a user meets it: clear messages and exit code 2 for anything malformed.
#include "app/Options.h"
#include "engine/store/Prefs.h"
#include "support/RunProcess.h"
#include "support/TraceLog.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>

namespace sl {
namespace {

using Result = test::ProcessResult;

// The arguments are appended as they stand, with no quoting added. A row that needs an empty
// argument therefore writes '' itself.
Result RunSnowline(const std::string& args) {
    return test::RunCommand(std::string(SNOWLINE_BINARY) + " " + args);
}

// One table row. In most tests args is a command line, but in the input script test it is the
// content of the script. The output has to contain mentions somewhere, not equal it, so a row may
// quote only the telling part of a message.
struct BadArgs {
    std::string args;
    std::string mentions;
};

TEST(CommandLine, MalformedOptionsExitTwoNamingTheProblem) {
    // Several rows sit one step outside a limit: 10000001 seconds, 600000001 frames, a width of
    // 15, and a seed of 18446744073709551616, which is 2^64 and so one more than 64 bits hold. For
    // --at, a run of 60 frames has its last frame at 59/60 = 0.983333 s because counting starts at
    // 0, so --at 1 is already too late.
    const BadArgs cases[] = {
        {"--headless --bogus", "unknown option '--bogus'"},
        {"--headless --seconds", "--seconds needs a value"},
        {"--headless --seconds ten", "--seconds needs a number"},
        {"--headless --frames 5 --seconds 1", "not both"},
        {"--headless --scene Moon", "--scene must be IntroScene or PlayScene"},
        {"--headless --screenshot x.png", "--at"},
        {"--headless --seconds nan", "--seconds needs a number of seconds from 0 to 10000000, not 'nan'"},
        {"--headless --seconds inf", "--seconds needs a number"},
        {"--headless --seconds 1e300", "--seconds needs a number"},
        {"--headless --seconds -1", "--seconds needs a number"},
        {"--headless --seconds 0x10", "--seconds needs a number"},
        {"--headless --seconds 10000001", "--seconds needs a number"},
        {"--headless --frames 99999999999999999999999", "--frames needs a whole number from 0 to 600000000"},
        {"--headless --frames 600000001", "--frames needs a whole number"},
        {"--headless --frames 1.5", "--frames needs a whole number"},
        {"--headless --frames 0x10", "--frames needs a whole number"},
        {"--headless --seed 18446744073709551616",
         "--seed needs a whole number from 0 to 18446744073709551615"},
        {"--headless --seed -1", "--seed needs a whole number"},
        {"--headless --seed 0x10", "--seed needs a whole number"},
        {"--headless --width 15", "--width needs a size in pixels"},
        {"--headless --height 0x400", "--height needs a size in pixels"},
        {"--headless --render-scale nan", "--render-scale needs a factor from 0.1 to 2, not 'nan'"},
        {"--headless --render-scale 2.5", "--render-scale needs a factor"},
        {"--screenshot x.png --at nan", "--at needs a time in seconds"},
        {"--frames 60 --screenshot x.png --at 1", "--at 1 is past the run's last frame, at 0.983333 s"},
        {"--seconds 2 --screenshot x.png --at 2.5", "--at 2.5 is past the run's last frame"},
        {"--headless --trace ''", "--trace needs a value, not an empty one"},
        {"--headless --audio-out ''", "--audio-out needs a value, not an empty one"},
        {"--headless --seconds " + std::string(5000, '9'), "--seconds needs a number"},
    };
    for (const BadArgs& c : cases) {
        Result r = RunSnowline(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.args << " said: " << r.output;
        // The row with 5000 nines gives this limit its meaning: echoing that value in full would
        // exceed 1500 characters by itself.
        EXPECT_LT(r.output.size(), 1500u) << "a long value is shortened";
    }
}

// Calls ParseOptions in this process instead of running the program, because the exact values
// stored in Options can't be read from a child's output.
TEST(CommandLine, NumbersAtTheEdgesOfTheirRangesAreTakenExactly) {
    struct Good {
        std::vector<std::string> args;
        std::function<void(const Options&)> check;
    };
    // These are the accepted ends of the ranges whose outer sides the malformed rows probe. The
    // two seeds catch a detour through floating point: as a double, both 2^64 - 1 and 2^64 - 2
    // round to 2^64 and could no longer be told apart. The time 0.98 lies just before the last of
    // 60 frames, at 0.983333 s.
    const Good cases[] = {
        {{"--seed", "18446744073709551615"}, [](const Options& o) { EXPECT_EQ(o.seed, UINT64_MAX); }},
        {{"--seed", "18446744073709551614"}, [](const Options& o) { EXPECT_EQ(o.seed, UINT64_MAX - 1); }},
        {{"--seconds", "0"}, [](const Options& o) { EXPECT_EQ(o.seconds, 0.0); }},
        {{"--seconds", "10000000"}, [](const Options& o) { EXPECT_EQ(o.seconds, 1e7); }},
        {{"--frames", "600000000"}, [](const Options& o) { EXPECT_EQ(o.frames, 600000000); }},
        {{"--render-scale", "0.1"}, [](const Options& o) { EXPECT_FLOAT_EQ(*o.renderScale, 0.1f); }},
        {{"--frames", "60", "--screenshot", "x.png", "--at", "0.98"},
         [](const Options& o) { EXPECT_EQ(o.screenshotAt, 0.98); }},
        {{"--width", "16", "--height", "16384"}, [](const Options& o) { EXPECT_EQ(o.height, 16384); }},
        {{"--version"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
    };
    for (const Good& c : cases) {
        std::vector<std::string> args{"snowline"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // argv holds pointers into the strings of args, so it is filled only after the last
        // insertion; growing args later could move the strings and leave the pointers dangling.
        // The table is const, which is why its strings are copied first.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        Options o;
        std::string error;
        ASSERT_TRUE(ParseOptions(int(argv.size()), argv.data(), o, error)) << c.args[0] << ": " << error;
        c.check(o);
    }
}

TEST(CommandLine, VersionPrintsTheProjectsVersion) {
    // The expected number is taken from the project's build script, so raising the version there
    // needs no change here.
    std::ifstream in(std::string(SNOWLINE_SOURCE_DIR) + "/CMakeLists.txt");
    std::string cmake(std::istreambuf_iterator<char>(in), {});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(cmake, m, std::regex(R"(project\(Snowline VERSION ([0-9.]+))")));
    Result r = RunSnowline("--version");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, "snowline " + m[1].str() + "\n");
}

TEST(CommandLine, PathsThatCannotBeWhatTheyNameAreRefusedBeforeTheRun) {
    test::TempDir dir;
    std::string file = dir.File("file", "x");
    // The script is well formed, so the row that names it as both input and trace can fail only on
    // the clash of paths, not on its content.
    std::string input = dir.File("input.txt", "1.0 key space down\n");
    std::string trace = dir.File("trace.jsonl", "keep me\n");
    std::string fifo = (dir.path / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Keeps the runs away from the user's own data folder. The first row leaves it out because it
    // passes a --data-dir of its own.
    std::string d = " --data-dir " + (dir.path / "data").string();
    // The two rows about one file for both outputs differ in spelling: the second reaches
    // trace.jsonl through "/./", so comparing the option texts alone would miss it.
    const BadArgs cases[] = {
        {"--headless --data-dir " + file, "--data-dir " + file + " is not a folder"},
        {"--headless --input " + dir.str() + d, "is a folder, not an input script"},
        {"--headless --audio-out " + dir.str() + d, "--audio-out " + dir.str() + " is a folder"},
        {"--headless --trace " + dir.str() + d, "--trace " + dir.str() + " is a folder"},
        {"--headless --audio-out " + dir.str() + "/no/x.wav" + d,
         "the folder " + dir.str() + "/no does not exist"},
        {"--headless --trace " + trace + " --audio-out " + trace + d,
         "--trace and --audio-out name the same file"},
        {"--headless --trace " + trace + " --audio-out " + dir.str() + "/./trace.jsonl" + d,
         "name the same file"},
        {"--headless --input " + input + " --trace " + input + d, "would overwrite the input script"},
        {"--headless --audio-out " + fifo + d, "FIFO or device"},
    };
    for (const BadArgs& c : cases) {
        Result r = RunSnowline(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.args << " said: " << r.output;
    }
    // Refusal has to come before an output is opened for writing, as opening it would already have
    // emptied this file.
    std::ifstream kept(trace);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me\n");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "a FIFO is never replaced by a file";
}

TEST(CommandLine, AnOutputNamingAFileInTheDataFolderIsRefusedAndTheProgressStays) {
    test::TempDir dir;
    const std::string data = dir.str() + "/data";
    {
        // The store is released at the end of this block, before a child process is started on the
        // same folder. The two values are the progress that must still be there after the refused
        // runs.
        auto store = Prefs::Open(data);
        store->SetInt("inGameCurrency", 1000, true);
        store->SetInt("highScore", 5000);
    }
    std::filesystem::create_directories(data + "/sub");
    std::filesystem::create_symlink(data + "/snowline.db", dir.path / "innocent.jsonl");
    // A relative link target is resolved from the folder that holds the link, so this one leads to
    // the data folder beside it.
    std::filesystem::create_symlink("data", dir.path / "data-link");
    const std::string d = " --data-dir " + data;
    const std::string where = "is in the data folder " + data + ", where the game keeps its progress";
    // The rows reach the data folder in different ways: by names that don't exist yet, through a
    // subfolder, through "..", through a link to a file inside it, and with --data-dir itself
    // given as a link while the trace uses the real path. Comparing plain strings or looking only
    // for existing files would let some of them pass.
    const BadArgs cases[] = {
        {"--headless --trace " + data + "/snowline.db" + d, "--trace " + data + "/snowline.db " + where},
        {"--headless --audio-out " + data + "/leaderboard.db" + d, "--audio-out " + data + "/leaderboard.db"},
        {"--headless --trace " + data + "/snowline.lock" + d, where},
        {"--headless --trace " + data + "/snowline.db-journal" + d, where},
        {"--headless --trace " + data + "/leaderboard.db-wal" + d, where},
        {"--headless --trace " + data + "/sub/trace.jsonl" + d, where},
        {"--headless --trace " + data + "/../data/./snowline.db" + d, where},
        {"--headless --trace " + dir.str() + "/innocent.jsonl" + d, "(a link to " + data + "/snowline.db)"},
        {"--headless --trace " + data + "/snowline.db --data-dir " + dir.str() + "/data-link",
         "is in the data folder"},
        {"--headless --screenshot " + data + "/shot.png --at 0" + d, "--screenshot " + data + "/shot.png"},
        // Without --data-dir, the user's data folder.
        {"env XDG_DATA_HOME=" + dir.str() + " " + SNOWLINE_BINARY + " --headless --trace " + dir.str() +
             "/snowline/snowline.db",
         "is in the data folder " + dir.str() + "/snowline"},
    };
    // The row without --data-dir sets XDG_DATA_HOME to the temporary folder, which makes this its
    // default data folder.
    std::filesystem::create_directories(dir.path / "snowline");
    for (const BadArgs& c : cases) {
        // A row starting with "env " is a whole command that already names the program. Searching
        // backwards from position 0 can match only at the very start, so this is a prefix test.
        Result r = c.args.rfind("env ", 0) == 0 ? test::RunCommand(c.args) : RunSnowline(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.args << " said: " << r.output;
    }
    {
        auto store = Prefs::Open(data);
        EXPECT_EQ(store->GetInt("inGameCurrency"), 1000);
        EXPECT_EQ(store->GetInt("highScore"), 5000);
    }
    // One row named this file as its audio output, so finding it here would mean that a refused
    // run had still created it.
    EXPECT_FALSE(std::filesystem::exists(data + "/leaderboard.db"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "innocent.jsonl"));
    // Beside the folder is fine.
    Result ok = RunSnowline("--headless --frames 3 --trace " + dir.str() + "/data-trace.jsonl" + d);
    // The name data-trace.jsonl begins with the data folder's own name, so a check that compared
    // path prefixes without a separator would wrongly refuse it.
    EXPECT_EQ(ok.code, 0) << ok.output;
}

TEST(CommandLine, AnOutputThatFailsDuringTheRunExitsNonZeroAndLeavesTheOldFile) {
    test::TempDir dir;
    std::string wav = dir.File("old.wav", "old\n"), trace = dir.File("old.jsonl", "old\n");
    // A file size limit stands in for a full disk: writes past it fail with "File too large".
    const std::string full = "bash -c \"trap '' XFSZ; ulimit -f 64; ";
    const std::string run = std::string(SNOWLINE_BINARY) +
                            " --headless --scene PlayScene --autopilot --data-dir " +
                            (dir.path / "data").string();
    // Ignoring XFSZ makes a write past the limit return an error instead of killing the program,
    // and the ignored signal is inherited by the game. In bash, ulimit -f 64 means 64 KiB, so the
    // runs must last long enough to write more than that; shortening them could stop the failure
    // from happening. The prefix in full opens a double quote that each row using it closes at its
    // end.
    const BadArgs cases[] = {
        {run + " --frames 30 --trace /dev/full",
         "cannot write the trace to /dev/full: No space left on device"},
        {full + run + " --seconds 5 --audio-out " + wav + "\"", "cannot write " + wav + ": System error"},
        {full + run + " --seconds 60 --trace " + trace + "\"", "cannot write the trace to " + trace},
    };
    for (const BadArgs& c : cases) {
        Result r = test::RunCommand(c.args);
        // Code 1 marks a failure while running, as distinct from the 2 given for a malformed
        // command line.
        EXPECT_EQ(r.code, 1) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
    }
    // For the old bytes to survive, new output can't be written over the file in place before it
    // is complete.
    for (const std::string& f : {wav, trace}) {
        std::ifstream in(f);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old\n") << f;
    }
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        files += entry.is_regular_file();
    // The two are old.wav and old.jsonl. The data folder is a directory, so it isn't counted, and
    // neither is anything inside it.
    EXPECT_EQ(files, 2u) << "no temporary file is left beside them";
    Result ok = RunSnowline("--headless --frames 30 --trace /dev/null --data-dir " + dir.str() + "/data");
    EXPECT_EQ(ok.code, 0) << "a device that takes the trace is written directly: " << ok.output;
}

TEST(CommandLine, AClosedTracePipeEndsTheTraceNotTheGame) {
    // The same seeded run twice: once with its trace cut off after one line, once traced to the end.
    const std::string run = " --headless --scene PlayScene --autopilot --seed 3 --seconds 300 ";
    test::TempDir piped, whole;
    // head leaves after one line, so later trace writes meet a closed pipe. Without pipefail the
    // pipeline would report only the status of head and hide a game that had failed.
    Result r = test::RunCommand("bash -c 'set -o pipefail; " + std::string(SNOWLINE_BINARY) + run +
                                "--data-dir " + piped.str() + " --trace - | head -1'");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("\"ev\":\"scene\""), std::string::npos) << r.output;
    // Each run gets its own data folder, so neither starts from the other's progress. Here it is a
    // subfolder because the trace file lies beside it, and an output inside the data folder would
    // be refused.
    Result w = RunSnowline(run + "--data-dir " + whole.str() + "/data --trace " + whole.str() + "/t.jsonl");
    ASSERT_EQ(w.code, 0) << w.output;
    ASSERT_FALSE(test::Events(test::ReadTrace(whole.str() + "/t.jsonl"), "gameover").empty())
        << "the run needs a result to store";
    auto piped_store = Prefs::Open(piped.str());
    auto whole_store = Prefs::Open(whole.str() + "/data");
    // Rules out two empty stores, which would make the comparisons below hold as 0 = 0. With a
    // real score, equality shows that the piped game played on to the same result and saved it.
    EXPECT_GT(whole_store->GetInt("highScore"), 0);
    EXPECT_EQ(piped_store->GetInt("highScore"), whole_store->GetInt("highScore"));
    EXPECT_EQ(piped_store->GetInt("inGameCurrency"), whole_store->GetInt("inGameCurrency"));
}

TEST(CommandLine, AMalformedInputScriptLineIsReportedWithItsNumber) {
    test::TempDir dir;
    const BadArgs cases[] = {
        {"1.0 key space down\n2.0 key f12 down\n", "line 2: unknown key 'f12'"},
        {"# comment\n\nsoon touch 1 began 1 2\n", "line 3: expected a time"},
        {"1.0 touch 1 pressed 1 2\n", "line 1: unknown touch phase"},
        {"1.0 touch 1 began 1\n", "line 1: a touch needs x and y"},
        {"2.0 key space down\n1.0 key space up\n", "line 2: events must be in time order"},
        {"1.0 jump\n", "line 1: unknown action 'jump'"},
        {"1.0 ad Rewarded_Android maybe\n", "line 1: an advert ends with"},
        {"nan key space down\n2.0 key space up\n", "line 1: expected a time in seconds"},
        {std::string("\0 key space down\n", 17), "line 1: control byte 0x00 at column 1"},
        {"1.0 jump " + std::string(1 << 20, 'x') + "\n", "line 1: longer than 65536 bytes"},
        {"1.0 jump" + std::string(60000, 'x') + "\n", "line 1: unknown action"},
    };
    for (const BadArgs& c : cases) {
        std::string file = dir.File("bad.txt", c.args);
        Result r = RunSnowline("--headless --frames 1 --data-dir " + dir.str() + " --input " + file);
        // Cuts the row for failure messages, as one of them is over a megabyte long.
        std::string shown = c.args.substr(0, 40);
        EXPECT_EQ(r.code, 2) << shown;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos)
            << shown << " said: " << r.output.substr(0, 500);
        EXPECT_LT(r.output.size(), 500u) << "the line is shown short, and once";
    }
}

TEST(CommandLine, AScriptWithAByteOrderMarkRuns) {
    test::TempDir dir;
    // The literal is split because a hex escape takes as many hex digits as follow: joined up,
    // "\xBF0" would swallow the 0 of 0.5. The event at 0.5 s falls within the 60 frames, so the
    // run gets as far as the script's line.
    std::string file = dir.File("bom.txt", "\xEF\xBB\xBF"
                                           "0.5 key space down\n");
    Result r = RunSnowline("--headless --frames 60 --data-dir " + dir.str() + " --input " + file);
    EXPECT_EQ(r.code, 0) << r.output;
}

TEST(CommandLine, AHeadlessRunWritesItsTraceToStandardOutput) {
    test::TempDir dir;
    Result r = RunSnowline("--headless --frames 3 --trace - --data-dir " + dir.str());
    EXPECT_EQ(r.code, 0);
    // Looks for the event inside the output instead of comparing all of it, since the run may
    // print more. Frame and time both start at 0.
    EXPECT_NE(r.output.find("{\"f\":0,\"t\":0,\"ev\":\"scene\",\"name\":\"IntroScene\",\"index\":0}"),
              std::string::npos)
        << r.output;
}

} // namespace
} // namespace sl
