// The advert options and script lines as a tester meets them in a headless run of the game.
#include "engine/core/Log.h"
#include "online/HouseAdService.h"
#include "support/RunProcess.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

using test::Events;

// The exit code and the printed message are checked on the real binary. In the second case a good
// value comes first, and the message must still quote only the bad one, 'show='.
TEST(AdsCommandLine, AMalformedAdsValueExitsTwoNamingIt) {
    test::TempDir dir;
    const char* cases[][2] = {
        {"--ads Rewarded_Android:load=maybe", "--ads 'Rewarded_Android:load=maybe'"},
        {"--ads none --ads show=", "--ads 'show='"},
        {"--ads fail-everything", "--ads 'fail-everything'"},
    };
    for (auto& c : cases) {
        test::ProcessResult r = test::RunCommand(
            std::string(SNOWLINE_BINARY) + " --headless --frames 1 --data-dir " + dir.str() + " " + c[0]);
        EXPECT_EQ(r.code, 2) << c[0];
        EXPECT_NE(r.output.find(c[1]), std::string::npos) << c[0] << " said: " << r.output;
    }
}

// Repeating the option and joining two rules with a comma are both accepted, and such a run ends
// with code 0.
TEST(AdsCommandLine, GoodAdsValuesRun) {
    test::TempDir dir;
    test::ProcessResult r =
        test::RunCommand(std::string(SNOWLINE_BINARY) + " --headless --frames 2 --data-dir " + dir.str() +
                         " --ads none --ads fail-load --ads X:load=never,show=skip");
    EXPECT_EQ(r.code, 0) << r.output;
}

TEST(AdsCommandLine, TheRunHasItsServiceAndTheAdLineWarnsWhenNoAdvertIsOnScreen) {
    test::GameRun run;
    run.options.ads = {"none"};
    {
        Log::SetQuiet(true);
        // The line is due at 0.5, inside the one second stepped below, and with "none" no advert
        // can be up by then.
        run.options.inputFile = run.dir.File("input.txt", "0.5 ad Rewarded_Android complete\n");
        GameRunner runner(run.options);
        std::string err;
        ASSERT_TRUE(runner.Init(err)) << err;
        EXPECT_FALSE(HouseAdService::Instance().isSupported()) << "--ads reaches the service";
        runner.StepSeconds(1);
    }
    // Read after the block has destroyed the runner, so the run is over by now.
    run.trace = test::ReadTrace(run.options.tracePath);
    bool warned = false;
    // The warning is matched by a part of its text, among the trace's log events.
    for (const auto& e : Events(run.trace, "log"))
        if (e["text"].get<std::string>().find("No advert of unit 'Rewarded_Android'") != std::string::npos)
            warned = true;
    EXPECT_TRUE(warned);
}

} // namespace
} // namespace sl
