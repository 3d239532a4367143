/*
 * Turns the command line into an Options value, then holds the paths in it against the disk.
 * ParseOptions goes through the arguments once, storing each value as it is read, and leaves rules
 * that join two options until the end, so options may come in any order. CheckOptionPaths works on
 * the filled Options and ends by calling CheckOutputsOutsideDataFolder, which GameRunner::Init
 * also calls by itself. Both path checks walk the same list from Outputs. The parser and the
 * checks stop at the first problem, returning false with the message in `error`.
 */
#include "app/Options.h"

#include "engine/core/OutputFile.h"
#include "engine/input/NumberText.h"
#include "engine/store/Prefs.h"
#include "online/AdsSettings.h"
#include "online/HttpLeaderboard.h"
#include "online/LeaderboardService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

namespace sl {

const char* UsageText() {
    return "usage: snowline [--headless] [--scene IntroScene|PlayScene] [--seconds S | --frames N] [--seed "
           "N]\n"
           "                [--data-dir DIR] [--input FILE] [--autopilot] [--trace FILE|-] [--trace-pose]\n"
           "                [--screenshot FILE --at SECONDS] [--width W --height H] [--render-scale F]\n"
           "                [--mute] [--audio-out FILE.wav] [--leaderboard URL] [--ads UNIT:RULES]...\n"
           "                [--platform android|ios] [--leaderboard-fault OP=fail|never]...\n"
           "                [--record FILE]\n"
           "       snowline --replay FILE [--trace FILE|-] [--trace-pose]\n"
           "       snowline --version | --help\n";
}

namespace {
constexpr double kMaxRunSeconds = 10'000'000; // about 115 days: longer than any soak, short of "forever"
constexpr double kFramesPerSecond = 60;
// 10,000,000 s at 60 frames a second makes 600,000,000 frames. The messages below spell out this
// limit and the others here as plain text, so a changed constant needs its message changed too.
constexpr uint64_t kMaxRunFrames = uint64_t(kMaxRunSeconds * kFramesPerSecond);
constexpr uint64_t kMinPixels = 16, kMaxPixels = 16384;
constexpr double kMinRenderScale = 0.1, kMaxRenderScale = 2;

std::string Quoted(const char* v) {
    return "'" + ShortForMessage(v) + "'";
}
} // namespace

// A repeated option replaces its earlier value, except --ads and --leaderboard-fault, which add to
// their lists. --help and --version only set flags, so a bad argument after them still fails the
// parse. After a failure `o` keeps whatever was stored before it.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and moves `i` past it, so the loop does
        // not read it again as an option. The value is taken whatever it looks like, which is how
        // "-" reaches --trace.
        auto value = [&](const char*& v) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            // An empty string in Options means the option was not given, so an empty value would
            // silently count as absent.
            if (*v == '\0') {
                error = a + " needs a value, not an empty one";
                return false;
            }
            return true;
        };
        const char* v = nullptr;
        // `d` and `n` hold nothing until a parse succeeds; each branch reads them only after that.
        double d;
        uint64_t n;
        if (a == "--headless")
            o.headless = true;
        else if (a == "--autopilot")
            o.autopilot = true;
        else if (a == "--trace-pose")
            o.tracePose = true;
        else if (a == "--mute")
            o.mute = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "--scene") {
            if (!value(v)) return false;
            o.scene = v;
            if (o.scene != "IntroScene" && o.scene != "PlayScene") {
                error = "--scene must be IntroScene or PlayScene, not " + Quoted(v);
                return false;
            }
        } else if (a == "--seconds") {
            if (!value(v)) return false;
            if (!ParseDecimal(v, 0, kMaxRunSeconds, d))
                return error = "--seconds needs a number of seconds from 0 to 10000000, not " + Quoted(v),
                       false;
            o.seconds = d;
        } else if (a == "--frames") {
            if (!value(v)) return false;
            if (!ParseWhole(v, kMaxRunFrames, n))
                return error = "--frames needs a whole number from 0 to 600000000, not " + Quoted(v), false;
            o.frames = int64_t(n);
        } else if (a == "--seed") {
            if (!value(v)) return false;
            if (!ParseWhole(v, UINT64_MAX, n))
                return error = "--seed needs a whole number from 0 to 18446744073709551615, not " + Quoted(v),
                       false;
            o.seed = n;
            // Tells an explicit --seed 1 from the default seed, which is also 1.
            o.seedGiven = true;
        } else if (a == "--data-dir") {
            if (!value(v)) return false;
            o.dataDir = v;
        } else if (a == "--input") {
            if (!value(v)) return false;
            o.inputFile = v;
        } else if (a == "--record") {
            if (!value(v)) return false;
            o.recordPath = v;
        } else if (a == "--replay") {
            if (!value(v)) return false;
            o.replayFile = v;
            o.headless = true; // a replay plays the recorded session without a window
        } else if (a == "--trace") {
            if (!value(v)) return false;
            o.tracePath = v;
        } else if (a == "--screenshot") {
            if (!value(v)) return false;
            o.screenshotPath = v;
        } else if (a == "--at") {
            if (!value(v)) return false;
            // Only the range is checked here. Whether the moment falls within the run is decided
            // after the loop, since --seconds or --frames may still follow.
            if (!ParseDecimal(v, 0, kMaxRunSeconds, d))
                return error = "--at needs a time in seconds from 0 to 10000000, not " + Quoted(v), false;
            o.screenshotAt = d;
        } else if (a == "--width" || a == "--height") {
            if (!value(v)) return false;
            // ParseWhole is given only the upper limit, so the lower one is tested here: 15 is
            // refused, 16 passes. The order matters, as `n` is set only when the parse succeeds.
            if (!ParseWhole(v, kMaxPixels, n) || n < kMinPixels)
                return error = a + " needs a size in pixels (16..16384), not " + Quoted(v), false;
            (a == "--width" ? o.width : o.height) = int(n);
        } else if (a == "--render-scale") {
            if (!value(v)) return false;
            if (!ParseDecimal(v, kMinRenderScale, kMaxRenderScale, d))
                return error = "--render-scale needs a factor from 0.1 to 2, not " + Quoted(v), false;
            o.renderScale = float(d);
        } else if (a == "--audio-out") {
            if (!value(v)) return false;
            o.audioOut = v;
        } else if (a == "--leaderboard") {
            if (!value(v)) return false;
            o.leaderboardUrl = v;
            if (std::string why; !HttpLeaderboard::ValidUrl(v, &why))
                return error = "--leaderboard needs an http:// or https:// address, not " + Quoted(v) + ": " +
                               why,
                       false;
        } else if (a == "--ads") {
            if (!value(v)) return false;
            o.ads.push_back(v);
            // Tried on a throwaway object, just to refuse a bad rule while the command line is
            // being read. The text itself is kept, and GameRunner::Init parses the whole list
            // again for the settings in use.
            if (AdsSettings check; !check.Apply(o.ads.back(), error)) return false;
        } else if (a == "--leaderboard-fault") {
            if (!value(v)) return false;
            o.leaderboardFaults.push_back(v);
            // Checked the same way as --ads; GameRunner::Init applies the stored rules to the real
            // configuration.
            if (LeaderboardConfig check; !check.ApplyFault(o.leaderboardFaults.back(), error)) return false;
        } else if (a == "--platform") {
            if (!value(v)) return false;
            o.platform = v;
            if (o.platform != "android" && o.platform != "ios")
                return error = "--platform must be android or ios, not " + Quoted(v), false;
        } else {
            error = "unknown option " + Quoted(argv[i]);
            return false;
        }
    }
    if (o.seconds && o.frames) return error = "give --seconds or --frames, not both", false;
    if (!o.screenshotPath.empty() && !o.screenshotAt) return error = "--screenshot needs --at SECONDS", false;
    // Rounds seconds to frames as GameRunner::FrameBudget does, so both agree on the run's length.
    // With --seconds 10 there are 600 frames and the last starts at 599 / 60 = 9.983 s: --at 9.98
    // passes, --at 10 is refused.
    if (o.screenshotAt && (o.seconds || o.frames)) {
        // The last frame of the run starts one frame before its end; a later picture would never be due.
        double frames = o.frames ? double(*o.frames) : std::round(*o.seconds * kFramesPerSecond);
        double last = (frames - 1) / kFramesPerSecond;
        // The small margin keeps a time meant to be exactly the last frame's from failing on
        // floating-point rounding.
        if (*o.screenshotAt > last + 1e-9) {
            char buf[128];
            // A run of 0 frames puts `last` below zero, so the message shows 0 instead.
            std::snprintf(buf, sizeof buf, "--at %g is past the run's last frame, at %g s", *o.screenshotAt,
                          std::max(last, 0.0));
            return error = buf, false;
        }
    }
    return true;
}

namespace {
namespace fs = std::filesystem;

// The same file under two spellings, or a file that is about to be created twice.
bool SameFile(const std::string& a, const std::string& b) {
    // The equivalence test needs files on disk and sees through links. For files not yet made, the
    // full spellings are compared, with links resolved in the part that exists: "a.txt" and
    // "./a.txt" come out equal.
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
    fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return pa == pb;
}

// The run's outputs, by option, with the trace's standard output left out.
struct Named {
    const char* option;
    // Empty when the option was not given; both checks skip such entries.
    std::string path;
};
// An output option added to the game has to be listed here, or neither path check will see it.
std::vector<Named> Outputs(const Options& o) {
    return {
        {"--trace", o.tracePath == "-" ? std::string() : o.tracePath},
        {"--audio-out", o.audioOut},
        {"--screenshot", o.screenshotPath},
        {"--record", o.recordPath},
    };
}

// Whether `path` is `folder` or lies anywhere below it; both spelled out in full.
bool Inside(const fs::path& path, const fs::path& folder) {
    // Compares whole path components, not characters, so /data/snowline is not taken to lie inside
    // /data/snow.
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        // A folder spelled "/data/snow/" ends in an empty component. Without this stop it would be
        // compared with the file name and everything in the folder would seem to be outside.
        if (f->empty() && std::next(f) == folder.end()) break; // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}
} // namespace

// GameRunner::Init opens the store in the folder this returns, so the folder checked is the folder
// used.
std::string DataFolderOf(const Options& o) {
    return o.dataDir.empty() ? Prefs::DefaultDataDir() : o.dataDir;
}

bool CheckOutputsOutsideDataFolder(const Options& o, std::string& error) {
    std::error_code ec;
    const std::string data = DataFolderOf(o);
    const fs::path folder = fs::weakly_canonical(fs::absolute(data, ec), ec);
    for (const Named& out : Outputs(o)) {
        if (out.path.empty()) continue;
        const std::string target = OutputFile::FinalTarget(out.path);
        if (target.empty()) continue; // a loop of links, refused when the output opens
        // Resolves links and ".." in the parent folders too, so that both sides of the comparison
        // are in the same form.
        const fs::path real = fs::weakly_canonical(fs::absolute(target, ec), ec);
        if (!Inside(real, folder)) continue;
        std::string shown = ShortForMessage(out.path);
        if (target != out.path) shown += " (a link to " + ShortForMessage(real.string()) + ")";
        return error = std::string(out.option) + " " + shown + " is in the data folder " +
                       ShortForMessage(data) + ", where the game keeps its progress; write it somewhere else",
               false;
    }
    return true;
}

bool CheckOptionPaths(const Options& o, std::string& error) {
    // The error_code overloads report a failed lookup as false instead of throwing.
    std::error_code ec;
    // A folder that does not exist yet passes; only an existing path of another kind is refused.
    if (!o.dataDir.empty() && fs::exists(o.dataDir, ec) && !fs::is_directory(o.dataDir, ec))
        return error = "--data-dir " + ShortForMessage(o.dataDir) + " is not a folder", false;
    if (!o.inputFile.empty() && fs::is_directory(o.inputFile, ec))
        return error = "--input " + ShortForMessage(o.inputFile) + " is a folder, not an input script", false;
    const std::vector<Named> outputs = Outputs(o);
    for (size_t i = 0; i < outputs.size(); ++i) {
        const Named& out = outputs[i];
        if (out.path.empty()) continue;
        std::string shown = ShortForMessage(out.path);
        if (fs::is_directory(out.path, ec))
            return error = std::string(out.option) + " " + shown + " is a folder, not a file", false;
        // Made absolute first because a bare "run.wav" has an empty parent path, which would not
        // count as a folder.
        fs::path parent = fs::absolute(out.path, ec).parent_path();
        if (!fs::is_directory(parent, ec))
            return error = std::string(out.option) + " " + shown + ": the folder " +
                           ShortForMessage(parent.string()) + " does not exist",
                   false;
        if (!o.inputFile.empty() && SameFile(out.path, o.inputFile))
            return error = std::string(out.option) + " " + shown + " would overwrite the input script", false;
        // Looking only at earlier entries compares each pair once and never an output with itself.
        for (size_t j = 0; j < i; ++j)
            if (!outputs[j].path.empty() && SameFile(out.path, outputs[j].path))
                return error = std::string(outputs[j].option) + " and " + out.option +
                               " name the same file " + shown,
                       false;
    }
    return CheckOutputsOutsideDataFolder(o, error);
}

} // namespace sl
