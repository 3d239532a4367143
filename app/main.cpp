// snowline: the game, windowed or headless.
#include "app/GameRunner.h"
#include "app/Options.h"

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
        std::fprintf(stderr, "snowline: the window is not available yet; run with --headless\n");
        return 1;
    }
    sl::GameRunner runner(options);
    if (!runner.Init(error)) {
        std::fprintf(stderr, "snowline: %s\n", error.c_str());
        return 2;
    }
    return runner.RunHeadless();
}
