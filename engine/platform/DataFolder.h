#pragma once
// The folder the game reads its data from (sounds/, course/): found once at start, beside the program
// first, so a build tree, an unpacked package and an installed one each find their own.
#include <string>
#include <vector>

namespace sl {

class DataFolder {
  public:
    // The folders tried, in order, for a program at `exePath` (empty when unknown): SNOWLINE_ASSETS
    // alone when set, else beside the program, the build tree's assets, then the install prefix.
    static std::vector<std::string> Candidates(const std::string& exePath);
    // The first candidate holding the game's data, or empty with `error` naming every folder tried.
    static std::string Find(const std::string& exePath, std::string& error);
    // Whether `dir` holds the game's data: its course file and its sounds folder.
    static bool Holds(const std::string& dir);
    // The running program's own file, links resolved; empty where the platform does not say.
    static std::string ExecutablePath();

    // The folder in use: SNOWLINE_ASSETS, else the build tree's assets (the install prefix's in a
    // package's build) until Use() names another.
    static const std::string& Path();
    static void Use(std::string dir);
};

} // namespace sl
