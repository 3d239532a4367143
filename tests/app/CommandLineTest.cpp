// The command line as a user meets it: clear messages and exit code 2 for anything malformed.
#include "support/RunProcess.h"
#include "support/TraceLog.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace sl {
namespace {

using Result = test::ProcessResult;

Result RunSnowline(const std::string& args) {
    return test::RunCommand(std::string(SNOWLINE_BINARY) + " " + args);
}

struct BadArgs {
    const char* args;
    const char* mentions;
};

TEST(CommandLine, MalformedOptionsExitTwoNamingTheProblem) {
    const BadArgs cases[] = {
        {"--headless --bogus", "unknown option '--bogus'"},
        {"--headless --seconds", "--seconds needs a value"},
        {"--headless --seconds ten", "--seconds needs a number"},
        {"--headless --frames 5 --seconds 1", "not both"},
        {"--headless --scene Moon", "--scene must be IntroScene or PlayScene"},
        {"--headless --screenshot x.png", "--at"},
    };
    for (const BadArgs& c : cases) {
        Result r = RunSnowline(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.args << " said: " << r.output;
    }
}

TEST(CommandLine, AMalformedInputScriptLineIsReportedWithItsNumber) {
    test::TempDir dir;
    const BadArgs cases[] = {
        {"1.0 key space down\n2.0 key tab down\n", "line 2: unknown key 'tab'"},
        {"# comment\n\nsoon touch 1 began 1 2\n", "line 3: expected a time"},
        {"1.0 touch 1 pressed 1 2\n", "line 1: unknown touch phase"},
        {"1.0 touch 1 began 1\n", "line 1: a touch needs x and y"},
        {"2.0 key space down\n1.0 key space up\n", "line 2: events must be in time order"},
        {"1.0 jump\n", "line 1: unknown action 'jump'"},
        {"1.0 ad Rewarded_Android maybe\n", "line 1: an advert ends with"},
    };
    for (const BadArgs& c : cases) {
        std::string file = dir.File("bad.txt", c.args);
        Result r = RunSnowline("--headless --frames 1 --data-dir " + dir.str() + " --input " + file);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.args << " said: " << r.output;
    }
}

TEST(CommandLine, AHeadlessRunWritesItsTraceToStandardOutput) {
    test::TempDir dir;
    Result r = RunSnowline("--headless --frames 3 --trace - --data-dir " + dir.str());
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.output.find("{\"f\":0,\"t\":0,\"ev\":\"scene\",\"name\":\"IntroScene\",\"index\":0}"),
              std::string::npos)
        << r.output;
}

} // namespace
} // namespace sl
