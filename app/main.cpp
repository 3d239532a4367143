// snowline: the game, windowed or headless.
#include "app/GameRunner.h"
#include "app/Options.h"
#if SNOWLINE_HAS_WINDOW
#include "app/WindowApp.h"
#endif

#include <cstdio>

int main(int argc, char** argv) {
    sl::Options options;
    std::string error;
    if (!sl::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "snowline: %s\n%s", error.c_str(), sl::UsageText());
        return 2;
    }
    if (options.help) {
        std::fputs(sl::UsageText(), stdout);
        return 0;
    }
    if (!options.headless) {
#if SNOWLINE_HAS_WINDOW
        sl::WindowApp app(options);
        return app.Run();
#else
        std::fprintf(stderr, "snowline: this build has no window; run with --headless\n");
        return 1;
#endif
    }
    if (!options.screenshotPath.empty()) {
        // A picture needs the renderer: a headless run has none, and must not pretend it wrote one.
        std::fprintf(stderr, "snowline: --screenshot needs the window; run without --headless (under Xvfb "
                             "where there is no display)\n");
        return 2;
    }
    sl::GameRunner runner(options);
    if (!runner.Init(error)) {
        std::fprintf(stderr, "snowline: %s\n", error.c_str());
        return 2;
    }
    return runner.RunHeadless();
}
