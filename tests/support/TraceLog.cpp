/*
 * Gives each test a temp folder, runs the game with its data and trace inside it, and parses the
 * trace, one JSON value per line, into a list that can be filtered by event and field.
 */
#include "support/TraceLog.h"

#include "engine/core/Log.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace sl::test {

TempDir::TempDir() {
    // One generator serves the whole process, so folders made one after another get different
    // names.
    static std::mt19937_64 rng(std::random_device{}());
    path = std::filesystem::temp_directory_path() / ("snowline-test-" + std::to_string(rng()));
    std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ec);
}

std::string TempDir::File(const std::string& name, const std::string& contents) const {
    std::filesystem::path p = path / name;
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned.
    std::ofstream(p) << contents;
    return p.string();
}

std::vector<Json> ReadTrace(const std::string& file) {
    std::vector<Json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        out.push_back(Json::parse(line));
    }
    return out;
}

std::vector<Json> Events(const std::vector<Json>& trace, const std::string& ev, const std::string& field,
                         const std::string& value) {
    std::vector<Json> out;
    for (const Json& j : trace) {
        if (j.value("ev", "") != ev) continue;
        if (!field.empty()) {
            if (!j.contains(field)) continue;
            const Json& f = j[field];
            // Other types compare by their JSON text: the number 3 matches "3" and true matches
            // "true".
            std::string s = f.is_string() ? f.get<std::string>() : f.dump();
            if (s != value) continue;
        }
        out.push_back(j);
    }
    return out;
}

GameRun::GameRun(const std::string& scene) {
    options.headless = true;
    options.scene = scene;
    options.dataDir = (dir.path / "data").string();
    options.tracePath = (dir.path / "trace.jsonl").string();
}

void GameRun::Run(double seconds, const std::string& script) {
    Log::SetQuiet(true);
    if (!script.empty()) options.inputFile = dir.File("input.txt", script);
    {
        // The runner is destroyed with this block, before the trace is read.
        GameRunner runner(options);
        std::string err;
        ASSERT_TRUE(runner.Init(err)) << err;
        runner.StepSeconds(seconds);
    }
    trace = ReadTrace(options.tracePath);
}

} // namespace sl::test
