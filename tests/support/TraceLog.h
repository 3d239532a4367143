#pragma once
// Runs the game headless in-process and reads back its trace, for tests that check what a player
// would see and hear.
#include "app/GameRunner.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sl::test {

using Json = nlohmann::json;

// A fresh folder under the system temp dir, removed when the object goes.
struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    std::string str() const { return path.string(); }
    std::string File(const std::string& name, const std::string& contents) const;
};

std::vector<Json> ReadTrace(const std::string& file);

// Events of one kind, optionally with one field equal to a value.
std::vector<Json> Events(const std::vector<Json>& trace, const std::string& ev, const std::string& field = "",
                         const std::string& value = "");

struct GameRun {
    TempDir dir;
    Options options;
    std::vector<Json> trace;
    GameRun(const std::string& scene = "IntroScene");
    // Writes the input script (may be empty), runs for `seconds`, and reads the trace.
    void Run(double seconds, const std::string& script = "");
};

} // namespace sl::test
