#include "app/Options.h"

#include "online/AdsSettings.h"

#include <cstdlib>
#include <cstring>

namespace sl {

const char* UsageText() {
    return "usage: snowline [--headless] [--scene IntroScene|PlayScene] [--seconds S | --frames N] [--seed "
           "N]\n"
           "                [--data-dir DIR] [--input FILE] [--autopilot] [--trace FILE|-] [--trace-pose]\n"
           "                [--screenshot FILE --at SECONDS] [--width W --height H] [--render-scale F]\n"
           "                [--mute] [--audio-out FILE.wav] [--leaderboard URL] [--ads UNIT:RULES]...\n"
           "                [--platform android|ios] [--leaderboard-fault OP=fail|never]...\n";
}

namespace {
bool ToDouble(const char* s, double& v) {
    char* end = nullptr;
    v = std::strtod(s, &end);
    return end != s && *end == '\0';
}
bool ToInt(const char* s, int64_t& v) {
    char* end = nullptr;
    v = std::strtoll(s, &end, 10);
    return end != s && *end == '\0';
}
} // namespace

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char*& v) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        double d;
        int64_t n;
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
        else if (a == "--scene") {
            if (!value(v)) return false;
            o.scene = v;
            if (o.scene != "IntroScene" && o.scene != "PlayScene") {
                error = "--scene must be IntroScene or PlayScene, not '" + o.scene + "'";
                return false;
            }
        } else if (a == "--seconds") {
            if (!value(v)) return false;
            if (!ToDouble(v, d) || d < 0)
                return error = "--seconds needs a number of seconds, not '" + std::string(v) + "'", false;
            o.seconds = d;
        } else if (a == "--frames") {
            if (!value(v)) return false;
            if (!ToInt(v, n) || n < 0)
                return error = "--frames needs a whole number, not '" + std::string(v) + "'", false;
            o.frames = n;
        } else if (a == "--seed") {
            if (!value(v)) return false;
            if (!ToInt(v, n) || n < 0)
                return error = "--seed needs a whole number, not '" + std::string(v) + "'", false;
            o.seed = uint64_t(n);
            o.seedGiven = true;
        } else if (a == "--data-dir") {
            if (!value(v)) return false;
            o.dataDir = v;
        } else if (a == "--input") {
            if (!value(v)) return false;
            o.inputFile = v;
        } else if (a == "--trace") {
            if (!value(v)) return false;
            o.tracePath = v;
        } else if (a == "--screenshot") {
            if (!value(v)) return false;
            o.screenshotPath = v;
        } else if (a == "--at") {
            if (!value(v)) return false;
            if (!ToDouble(v, d) || d < 0)
                return error = "--at needs a time in seconds, not '" + std::string(v) + "'", false;
            o.screenshotAt = d;
        } else if (a == "--width" || a == "--height") {
            if (!value(v)) return false;
            if (!ToInt(v, n) || n < 16 || n > 16384)
                return error = a + " needs a size in pixels (16..16384), not '" + std::string(v) + "'", false;
            (a == "--width" ? o.width : o.height) = int(n);
        } else if (a == "--render-scale") {
            if (!value(v)) return false;
            if (!ToDouble(v, d) || d < 0.1 || d > 2)
                return error = "--render-scale needs a factor from 0.1 to 2, not '" + std::string(v) + "'",
                       false;
            o.renderScale = float(d);
        } else if (a == "--audio-out") {
            if (!value(v)) return false;
            o.audioOut = v;
        } else if (a == "--leaderboard") {
            if (!value(v)) return false;
            o.leaderboardUrl = v;
        } else if (a == "--ads") {
            if (!value(v)) return false;
            o.ads.push_back(v);
            if (AdsSettings check; !check.Apply(o.ads.back(), error)) return false;
        } else if (a == "--leaderboard-fault") {
            if (!value(v)) return false;
            o.leaderboardFaults.push_back(v);
        } else if (a == "--platform") {
            if (!value(v)) return false;
            o.platform = v;
            if (o.platform != "android" && o.platform != "ios")
                return error = "--platform must be android or ios, not '" + o.platform + "'", false;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    if (o.seconds && o.frames) return error = "give --seconds or --frames, not both", false;
    if (!o.screenshotPath.empty() && !o.screenshotAt) return error = "--screenshot needs --at SECONDS", false;
    return true;
}

} // namespace sl
