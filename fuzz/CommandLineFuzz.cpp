// The command line: the input's NUL-separated pieces are the arguments.
#include "app/Options.h"
#include "engine/core/Log.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Each input stands for one program start: the bytes are cut at every zero, parsed once, and an
// accepted value outside its range aborts, while a refusal with a message ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sl::Log::SetQuiet(true);
    std::vector<std::string> args{"snowline"};
    std::string piece;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(char(data[i]));
        }
    }
    // The last piece has no zero after it, so it is added here, even when empty: "a", 0, "b" gives
    // snowline, a, b.
    args.push_back(piece);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so they are taken only once args has stopped
    // growing; a later push_back could move the strings and leave them dangling.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    sl::Options o;
    std::string error;
    if (!sl::ParseOptions(int(args.size()), argv.data(), o, error)) {
        if (error.empty()) std::abort(); // every refusal says why
        return 0;
    }
    // What is taken is finite and in range.
    if (o.seconds && !(std::isfinite(*o.seconds) && *o.seconds >= 0)) std::abort();
    if (o.frames && *o.frames < 0) std::abort();
    if (o.screenshotAt && !(std::isfinite(*o.screenshotAt) && *o.screenshotAt >= 0)) std::abort();
    // Stated as the negation of being in range, so a NaN, which fails both comparisons, aborts
    // too.
    if (o.renderScale && !(*o.renderScale >= 0.1f && *o.renderScale <= 2.0f)) std::abort();
    if (o.width && (*o.width < 16 || *o.width > 16384)) std::abort();
    return 0;
}
