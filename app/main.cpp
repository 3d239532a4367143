// snowline: the game, windowed or headless.
#include "app/GameRunner.h"
#include "app/Options.h"
#include "engine/core/OutputFile.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/QuitSignals.h"
#if SNOWLINE_HAS_WINDOW
#include "app/WindowApp.h"
#endif

#include <csignal>
#include <cstdio>

namespace {
constexpr int kExitUsage = 2;        // a malformed command line or input script
constexpr int kExitOutputFailed = 1; // the run went on, but a file it was asked to write is not there
constexpr int kExitNoData = 1;       // the game's data folder is nowhere to be found

// A run whose trace or recorded sound could not be written has not done what was asked of it; each
// writer has said why when it happened.
int WithOutputs(int code) {
    bool failed = !sl::OutputFile::TakeFailures().empty();
    return failed && code == 0 ? kExitOutputFailed : code;
}
} // namespace

int main(int argc, char** argv) {
    // A closed pipe on the trace is an error on the write, handled there, not a signal that ends the game.
    std::signal(SIGPIPE, SIG_IGN);
    sl::QuitSignals::Install();
    sl::Options options;
    std::string error;
    if (!sl::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "snowline: %s\n%s", error.c_str(), sl::UsageText());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(sl::UsageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("snowline %s\n", sl::kSnowlineVersion);
        return 0;
    }
    // A replay prints its trace unless told where to write it.
    if (!options.replayFile.empty() && options.tracePath.empty()) options.tracePath.push_back('-');
    if (!sl::CheckOptionPaths(options, error)) {
        std::fprintf(stderr, "snowline: %s\n", error.c_str());
        return kExitUsage;
    }
    // Beside the program first, so an unpacked or relocated game reads its own data.
    std::string data = sl::DataFolder::Find(sl::DataFolder::ExecutablePath(), error);
    if (data.empty()) {
        std::fprintf(stderr, "snowline: %s\n", error.c_str());
        return kExitNoData;
    }
    sl::DataFolder::Use(data);
    if (!options.headless) {
#if SNOWLINE_HAS_WINDOW
#ifdef __EMSCRIPTEN__
        // The page's frame loop outlives main, so the game lives on the heap for as long as the page.
        return (new sl::WindowApp(options))->Run();
#endif
        int code;
        {
            sl::WindowApp app(options);
            code = app.Run();
        }
        code = WithOutputs(code);
        sl::QuitSignals::EndByIt();
        return code;
#else
        std::fprintf(stderr, "snowline: this build has no window; run with --headless\n");
        return 1;
#endif
    }
    if (!options.screenshotPath.empty()) {
        // A picture needs the renderer: a headless run has none, and must not pretend it wrote one.
        std::fprintf(stderr, "snowline: --screenshot needs the window; run without --headless (under Xvfb "
                             "where there is no display)\n");
        return kExitUsage;
    }
    int code;
    {
        sl::GameRunner runner(options);
        if (!runner.Init(error)) {
            std::fprintf(stderr, "snowline: %s\n", error.c_str());
            sl::OutputFile::TakeFailures(); // already said
            return runner.InitFailureCode();
        }
        // Progress is saved and the outputs are finished when the runner goes.
        code = runner.RunHeadless();
        if (const sl::RunReplayer* replay = runner.replayer())
            std::fprintf(stderr, "replay: distance %d m after %lld steps (simulation version %u)\n",
                         int(runner.Distance()), (long long)replay->Steps(),
                         replay->record().simulationVersion);
    }
    code = WithOutputs(code);
    sl::QuitSignals::EndByIt();
    return code;
}
