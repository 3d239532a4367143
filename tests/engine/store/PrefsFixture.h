/*
 * SetUp empties a temporary root folder, names a data folder inside it without creating it, and
 * starts an engine that traces to a numbered file in that root. A test opens stores on the data
 * folder, works with them, then collects the trace written so far and filters it by event and
 * text. The trace files lie beside the data folder, not in it, so a test can delete, rename or
 * lock that folder while tracing goes on. TearDown ends the engine before it removes the root.
 */
#pragma once
// The store's tests share this: each test gets its own folder and an engine whose trace records the
// store's `pref` and `log` events.
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace sl::test {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen() & 0xff);
    return s;
}

// The game's integer keys, as the runner declares them to the store.
inline Prefs::Config GameConfig(int openWaitMs = Prefs::kDefaultOpenWaitMs) {
    Prefs::Config c;
    c.integerKeys = {"highScore", "inGameCurrency"};
    c.openWaitMs = openWaitMs;
    return c;
}

class PrefsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetQuiet(true);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps runs at the same time apart, and the suite and test names do so
        // within one run.
        root_ = fs::temp_directory_path() / ("snowline-prefs-" + std::to_string(getpid()) + "-" +
                                             info->test_suite_name() + "-" + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        dir_ = (root_ / "data").string();
        engine_ = std::make_unique<Engine>();
        OpenTrace();
    }
    void TearDown() override {
        engine_.reset();
        std::error_code ec;
        // Restores access to the root folder alone; a test that locks something deeper unlocks it
        // itself. The error codes keep a failed cleanup from throwing.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    std::string db() const { return dir_ + "/snowline.db"; }

    // Everything traced since the last call, one line each.
    std::vector<std::string> TakeTrace() {
        // The file is closed before it is read so that its lines are complete; OpenTrace then
        // moves on to the next number, which is why a later call returns newer lines only.
        engine_->trace.Close();
        std::vector<std::string> lines;
        std::istringstream in(ReadAll(tracePath_));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        OpenTrace();
        return lines;
    }
    // Lines of the given event that contain `part`.
    std::vector<std::string> Events(const std::vector<std::string>& lines, const std::string& ev,
                                    const std::string& part = "") {
        // Searches the raw JSON text, so quotes inside a message have to be given in their escaped
        // form.
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.find("\"ev\":\"" + ev + "\"") != std::string::npos && l.find(part) != std::string::npos)
                out.push_back(l);
        return out;
    }

    fs::path root_;
    std::string dir_;
    std::unique_ptr<Engine> engine_;

  private:
    void OpenTrace() {
        tracePath_ = root_ / ("trace-" + std::to_string(traceCount_++) + ".jsonl");
        ASSERT_TRUE(engine_->trace.Open(tracePath_.string()));
    }
    fs::path tracePath_;
    int traceCount_ = 0;
};

} // namespace sl::test
