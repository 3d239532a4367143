// The trace as a file the user asked for: valid JSON whatever the text, written beside its target and
// renamed over it only when complete, never onto a folder or another output, and a reader that goes
// away ends the trace but not the game.
#include "engine/core/Trace.h"
#include "engine/core/OutputFile.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace sl {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged up to the end of the file. A file that cannot be opened gives an empty
// string, and on a FIFO the call lasts until the writer closes.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts only the direct entries of the folder, which is enough to notice a temporary file beside
// the target.
size_t EntriesIn(const fs::path& dir) {
    size_t n = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

TEST(Trace, AnyTextInAFieldIsOneLineOfValidJsonThatReadsBack) {
    // The text with a NUL is given its length, 10, because a plain literal would stop at the NUL.
    // The 5000-character text must stay last: the loop below compares all but the last line, which
    // is checked separately for its replacement text.
    const std::string texts[] = {
        "plain",
        "quote \" and backslash \\",
        "new\nline\rand\ttab",
        std::string("nul \0 byte", 10),
        "\x01\x1f\x7f",
        "snow \xC3\xA9t\xC3\xA9 \xE2\x9D\x84",
        std::string(5000, 'x'),
    };
    test::TempDir dir;
    std::string path = (dir.path / "t.jsonl").string();
    {
        Trace t;
        ASSERT_TRUE(t.Open(path));
        for (const std::string& s : texts)
            t.Begin("log").Str("text", s).End();
        ASSERT_TRUE(t.Close());
    }
    std::vector<test::Json> lines = test::ReadTrace(path);
    ASSERT_EQ(lines.size(), std::size(texts));
    for (size_t i = 0; i + 1 < std::size(texts); ++i)
        EXPECT_EQ(lines[i]["text"], texts[i]) << i;
    EXPECT_EQ(lines.back()["text"], "trace line too long") << "a line past the buffer stays valid JSON";
    // JsonEscape has no line limit of its own, so here even the 5000-character text must come back
    // whole.
    for (const std::string& s : texts) {
        std::string escaped;
        JsonEscape(s, escaped);
        EXPECT_EQ(test::Json::parse("\"" + escaped + "\"").get<std::string>(), s);
    }
}

TEST(Trace, ARegularFileIsReplacedOnlyWhenTheTraceIsComplete) {
    test::TempDir dir;
    std::string path = dir.File("t.jsonl", "old trace\n");
    ::chmod(path.c_str(), 0640);
    // The inode and mode are noted before the trace opens. A different inode afterwards shows that
    // a new file took the name, and the unchanged 0640 that the mode was carried over to it.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    Trace t;
    ASSERT_TRUE(t.Open(path));
    t.Begin("log").Str("text", "new").End();
    EXPECT_EQ(ReadAll(path), "old trace\n") << "the old file stays whole until the new one is done";
    EXPECT_EQ(EntriesIn(dir.path), 2u) << "the new trace is written beside it";
    ASSERT_TRUE(t.Close());
    EXPECT_EQ(test::ReadTrace(path).at(0)["text"], "new");
    EXPECT_EQ(EntriesIn(dir.path), 1u) << "no temporary file is left";
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "renamed over, not rewritten in place";
    EXPECT_EQ(after.st_mode & 0777, 0640u) << "the replaced file's permissions are kept";
}

TEST(Trace, ThroughALinkTheFileItNamesIsWrittenAndTheLinkStays) {
    struct Case {
        // Each case gets a fresh folder, and its function returns the name to open first and the
        // file that must receive the trace second.
        const char* name;
        // Makes the links in `dir` and returns the name given to the trace and the file it must land in.
        std::function<std::pair<fs::path, fs::path>(const fs::path& dir)> make;
    } cases[] = {
        {"a link to a file",
         [](const fs::path& d) {
             std::ofstream(d / "real.jsonl") << "old\n";
             fs::create_symlink(d / "real.jsonl", d / "link.jsonl");
             return std::pair(d / "link.jsonl", d / "real.jsonl");
         }},
        {"a relative link to a file not there yet",
         [](const fs::path& d) {
             // The link's text is relative, so it counts from the folder the link is in, not from
             // the working directory. It dangles until the trace creates new.jsonl.
             fs::create_symlink("new.jsonl", d / "link.jsonl");
             return std::pair(d / "link.jsonl", d / "new.jsonl");
         }},
        {"links to links, relative to the folder each is in",
         [](const fs::path& d) {
             fs::create_directories(d / "a" / "b");
             std::ofstream(d / "a" / "b" / "real.jsonl") << "old\n";
             // From first.jsonl the path leads to a/second.jsonl, and from there b/real.jsonl must
             // be taken from folder a, giving a/b/real.jsonl. Taken from the top folder it would
             // give b/real.jsonl, in a folder that does not exist.
             fs::create_symlink("b/real.jsonl", d / "a" / "second.jsonl");
             fs::create_symlink("a/second.jsonl", d / "first.jsonl");
             return std::pair(d / "first.jsonl", d / "a" / "b" / "real.jsonl");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto [link, target] = c.make(dir.path);
        Trace t;
        ASSERT_TRUE(t.Open(link.string()));
        t.Begin("log").Str("text", "via the link").End();
        ASSERT_TRUE(t.Close());
        // Renaming the finished trace over the name as given would have put a regular file in the
        // link's place.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(test::ReadTrace(target.string()).at(0)["text"], "via the link");
    }
    test::TempDir dir;
    // The two links name each other, so following them never reaches a file and Open has to give
    // up.
    fs::create_symlink("b.jsonl", dir.path / "a.jsonl");
    fs::create_symlink("a.jsonl", dir.path / "b.jsonl");
    Trace t;
    EXPECT_FALSE(t.Open((dir.path / "a.jsonl").string())) << "links in a loop";
    EXPECT_TRUE(fs::is_symlink(dir.path / "a.jsonl"));
    // Failures are kept for the whole process, so the expected one is taken out here to keep it
    // from being counted in later tests.
    OutputFile::TakeFailures();
}

// One refused target: make prepares the folder and returns the path to open, and mentions is a
// piece of the message that must appear on stderr.
struct RefusedTarget {
    const char* name;
    std::function<std::string(const test::TempDir&)> make;
    const char* mentions;
};

TEST(Trace, TargetsThatAreNotFilesAreRefusedAndLeftAsTheyWere) {
    const RefusedTarget cases[] = {
        {"folder",
         [](const test::TempDir& d) {
             fs::create_directory(d.path / "f");
             return (d.path / "f").string();
         },
         "it is a folder"},
        {"missing folder", [](const test::TempDir& d) { return (d.path / "no" / "t.jsonl").string(); },
         "does not exist"},
        {"empty name", [](const test::TempDir&) { return std::string(); }, "no file name"},
    };
    for (const RefusedTarget& c : cases) {
        test::TempDir dir;
        std::string path = c.make(dir);
        // Emptying the list first makes the count of one below belong to this Open alone.
        OutputFile::TakeFailures();
        Trace t;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(t.Open(path)) << c.name;
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.mentions), std::string::npos) << c.name << ": " << said;
        EXPECT_FALSE(t.on());
        EXPECT_EQ(OutputFile::TakeFailures().size(), 1u) << c.name << ": kept for the exit code";
    }
    test::TempDir dir;
    fs::create_directory(dir.path / "f");
    Trace t;
    // The capture only keeps the expected message out of the test output; its text was checked in
    // the loop above.
    testing::internal::CaptureStderr();
    t.Open((dir.path / "f").string());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_directory(dir.path / "f")) << "a folder is never replaced";
    OutputFile::TakeFailures();
}

TEST(Trace, AFifoIsWrittenDirectlyAndStaysAFifo) {
    test::TempDir dir;
    std::string path = (dir.path / "fifo").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string got;
    // Opening a FIFO for writing normally waits for a reader, so the reading runs on its own
    // thread. It ends when the trace closes its end, which is why the trace's scope finishes
    // before the join; got is read only after that.
    std::thread reader([&] { got = ReadAll(path); });
    {
        Trace t;
        ASSERT_TRUE(t.Open(path));
        t.Begin("log").Str("text", "through the pipe").End();
        EXPECT_TRUE(t.Close());
    }
    reader.join();
    EXPECT_NE(got.find("through the pipe"), std::string::npos) << got;
    EXPECT_TRUE(fs::is_fifo(path));
    // The FIFO is the only entry, so no temporary file was left beside it.
    EXPECT_EQ(EntriesIn(dir.path), 1u);
}

TEST(Trace, TwoOutputsOfOneRunNeverShareAFile) {
    test::TempDir dir;
    std::string path = (dir.path / "t.jsonl").string();
    OutputFile::TakeFailures();
    Trace first, second;
    ASSERT_TRUE(first.Open(path));
    testing::internal::CaptureStderr();
    // The two names differ as text and match only once the dot is resolved, so comparing the
    // strings as given would miss the clash.
    EXPECT_FALSE(second.Open((dir.path / "." / "t.jsonl").string()))
        << "the same file under another spelling";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("another output of this run"), std::string::npos);
    first.Begin("log").Str("text", "first").End();
    EXPECT_TRUE(first.Close());
    EXPECT_EQ(test::ReadTrace(path).at(0)["text"], "first");
    OutputFile::TakeFailures();
    EXPECT_TRUE(second.Open(path)) << "free again once the first is done";
    second.Close();
}

TEST(Trace, AClosedPipeEndsTracingWithoutAFailureAndAFullDiskIsOne) {
    // With SIGPIPE ignored, a write to a pipe without a reader returns an error; by default the
    // signal would end the process.
    auto previous = std::signal(SIGPIPE, SIG_IGN); // as the game does at start
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    OutputFile::TakeFailures();
    {
        Trace t;
        // The path names the pipe's write end, which is already open in this process, so the trace
        // can be opened by name like any other target.
        ASSERT_TRUE(t.Open("/dev/fd/" + std::to_string(fds[1])));
        testing::internal::CaptureStderr();
        // Written lines may sit in a buffer for a while, so the error need not show at the first
        // one. The loop writes until tracing turns itself off, with 10000 lines as the limit.
        for (int i = 0; i < 10000 && t.on(); ++i)
            t.Begin("log").Str("text", "nobody reads this").End();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(t.on()) << "tracing ends";
        // A reader that leaves is a normal end: failed stays false, Close succeeds and nothing is
        // kept for the exit code.
        EXPECT_FALSE(t.failed());
        EXPECT_NE(said.find("reader has gone"), std::string::npos) << said;
        EXPECT_TRUE(t.Close());
    }
    ::close(fds[1]);
    // The signal setting belongs to the whole process, so the earlier one is put back for the
    // other tests.
    std::signal(SIGPIPE, previous);
    EXPECT_TRUE(OutputFile::TakeFailures().empty());

    Trace full;
    // On Linux this device opens normally, but every write to it fails for lack of space, which
    // stands for a full disk.
    ASSERT_TRUE(full.Open("/dev/full"));
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10000 && full.on(); ++i)
        full.Begin("log").Str("text", "no room").End();
    EXPECT_FALSE(full.Close());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No space left"), std::string::npos);
    EXPECT_TRUE(full.failed());
    // However many lines were tried, the full disk is recorded once.
    EXPECT_EQ(OutputFile::TakeFailures().size(), 1u);
}

} // namespace
} // namespace sl
