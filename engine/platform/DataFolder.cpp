/*
 * Settles which folder the game's data is read from. Candidates lists the places in order of
 * preference, Find returns the first one that Holds accepts, and Use stores the choice in the one
 * string that Path hands out. Find stores nothing itself, so its caller has to pass the result to
 * Use.
 */
#include "engine/platform/DataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace sl {

namespace fs = std::filesystem;

namespace {
// A variable that is set but empty counts as unset, so callers need just one test.
std::string EnvFolder() {
    const char* env = std::getenv("SNOWLINE_ASSETS");
    return env && *env ? env : "";
}

// Until the program names the folder it found: the build tree's assets where the build knows them (the
// tests read them so), else the install prefix's.
std::string DefaultFolder() {
#ifdef SNOWLINE_ASSET_DIR
    return SNOWLINE_ASSET_DIR;
#else
    return SNOWLINE_INSTALL_DATA_DIR;
#endif
}

// Built on the first call, so the environment is read for it once; a later change of the variable
// does not move the path.
std::string& CurrentPath() {
    static std::string path = [] {
        std::string env = EnvFolder();
        return env.empty() ? DefaultFolder() : env;
    }();
    return path;
}

// Compares spelling, not the disk. The first mention keeps its place, so order of preference
// survives a repeat.
void AddOnce(std::vector<std::string>& list, const std::string& dir) {
    for (const std::string& d : list)
        if (d == dir) return;
    list.push_back(dir);
}
} // namespace

std::vector<std::string> DataFolder::Candidates(const std::string& exePath) {
    // An explicit folder is the only one tried, so a wrong one is reported rather than papered over.
    if (std::string env = EnvFolder(); !env.empty()) return {env};
    std::vector<std::string> dirs;
#ifdef SNOWLINE_DATA_FROM_BINARY
    // The join is resolved as text: /opt/game/bin/snow with a relative ../share gives
    // /opt/game/share.
    if (!exePath.empty())
        AddOnce(dirs,
                (fs::path(exePath).parent_path() / SNOWLINE_DATA_FROM_BINARY).lexically_normal().string());
#endif
#ifdef SNOWLINE_BUILD_TREE_DATA
    AddOnce(dirs, SNOWLINE_ASSET_DIR);
#endif
#ifdef SNOWLINE_INSTALL_DATA_DIR
    AddOnce(dirs, SNOWLINE_INSTALL_DATA_DIR);
#endif
    (void)exePath;
    return dirs;
}

bool DataFolder::Holds(const std::string& dir) {
    // The error code overloads turn a missing or unreadable folder into false instead of an
    // exception.
    std::error_code ec;
    fs::path d(dir);
    return fs::is_regular_file(d / "course" / "course.json", ec) && fs::is_directory(d / "sounds", ec);
}

std::string DataFolder::Find(const std::string& exePath, std::string& error) {
    std::vector<std::string> dirs = Candidates(exePath);
    std::string tried;
    for (const std::string& d : dirs) {
        if (Holds(d)) return d;
        tried += (tried.empty() ? "" : ", ") + d;
    }
    error = "cannot find the game's data (course/course.json and sounds/); looked in " +
            (tried.empty() ? std::string("no folder") : tried) +
            ". Reinstall the game, or point SNOWLINE_ASSETS at its data folder";
    return "";
}

std::string DataFolder::ExecutablePath() {
#ifdef __linux__
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.string();
#endif
    return "";
}

const std::string& DataFolder::Path() {
    return CurrentPath();
}

void DataFolder::Use(std::string dir) {
    CurrentPath() = std::move(dir);
}

} // namespace sl
