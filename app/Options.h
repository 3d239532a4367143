#pragma once
// The command line of `snowline`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sl {

struct Options {
    bool headless = false;
    std::string scene = "IntroScene";
    std::optional<double> seconds;
    std::optional<int64_t> frames;
    uint64_t seed = 1;
    bool seedGiven = false;
    std::string dataDir;
    std::string inputFile;
    bool autopilot = false;
    std::string tracePath;
    bool tracePose = false;
    std::string screenshotPath;
    std::optional<double> screenshotAt;
    std::optional<int> width, height;
    std::string leaderboardUrl;
    std::vector<std::string> ads;
    std::string platform = "android";
    std::vector<std::string> leaderboardFaults;
    bool mute = false;
    std::string audioOut;
    std::optional<float> renderScale;
    bool help = false;
};

// Parses argv; on an error returns false with a message naming the option.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);
const char* UsageText();

} // namespace sl
