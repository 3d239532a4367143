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
    std::string replayFile; // a run record to play back headless
    std::string recordPath; // where the session's run record is written when the game ends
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
    bool version = false;
};

// The game's version, as `snowline --version` prints it: project(VERSION) in CMakeLists.txt.
constexpr const char* kSnowlineVersion = SNOWLINE_VERSION;

// Parses argv; on an error returns false with a message naming the option.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);
const char* UsageText();

// Checks what the named paths hold before anything is written: the data folder is not a file, the
// input script is not a folder, no output is a folder and no two outputs of the run share a file.
bool CheckOptionPaths(const Options& options, std::string& error);
// The data folder the run keeps its progress in: --data-dir, else the user's data folder.
std::string DataFolderOf(const Options& options);
// Refuses an output that would land in the data folder, links followed: the progress store, the
// leaderboard file and their journals and locks live there, and an output written over one of them
// would replace the player's progress.
bool CheckOutputsOutsideDataFolder(const Options& options, std::string& error);

} // namespace sl
