#pragma once
// Small clip files made on the spot for the audio tests, and a way to see the log lines a piece of
// code wrote.
#include "engine/audio/WavFile.h"
#include "support/TestEngine.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace sl::test {

// A fresh folder under the system temp dir, removed when the object goes.
struct AudioTempDir {
    std::filesystem::path path;
    AudioTempDir() {
        static std::mt19937_64 rng(std::random_device{}());
        path = std::filesystem::temp_directory_path() / ("snowline-audio-" + std::to_string(rng()));
        std::filesystem::create_directories(path);
    }
    ~AudioTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string str() const { return path.string(); }
    std::string File(const std::string& name, const std::string& contents) const {
        std::ofstream((path / name).string()) << contents;
        return (path / name).string();
    }
};

// A data folder with a sounds/ folder to put clips in.
struct ClipFolder {
    AudioTempDir dir;
    ClipFolder() { std::filesystem::create_directories(dir.path / "sounds"); }
    std::string dataDir() const { return dir.str(); }
    std::string Out(const std::string& name) const { return (dir.path / name).string(); }

    // A mono sine clip at constant amplitude; `burst` seconds at its start can be louder.
    void Tone(const std::string& name, double seconds, double hz, float amplitude, int rate = 22050,
              double burst = 0, float burstAmplitude = 0) const {
        AudioData d;
        d.rate = rate;
        d.channels = 1;
        size_t n = size_t(std::lround(seconds * rate));
        d.samples.resize(n);
        for (size_t i = 0; i < n; ++i) {
            double t = double(i) / rate;
            float a = t < burst ? burstAmplitude : amplitude;
            d.samples[i] = a * float(std::sin(2 * M_PI * hz * t));
        }
        WavFile::Write((dir.path / "sounds" / (name + ".wav")).string(), d);
    }
};

// Collects the engine's log lines while it lives (logs land in the trace, one JSON line each).
// Lines() ends the collection.
struct LogLines {
    AudioTempDir dir;
    TestEngine engine;
    std::string path = (dir.path / "trace.jsonl").string();
    LogLines() { engine->trace.Open(path); }
    std::vector<std::string> Lines() {
        engine->trace.Close();
        std::vector<std::string> out;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            if (line.find("\"ev\":\"log\"") != std::string::npos) out.push_back(line);
        return out;
    }
};

inline size_t CountContaining(const std::vector<std::string>& lines, const std::string& part) {
    size_t n = 0;
    for (const std::string& line : lines)
        n += line.find(part) != std::string::npos;
    return n;
}

// Steps a device as the game loop does: `seconds` of 1/60 s frames.
template <typename Device> void RunFor(Device& device, double seconds) {
    int frames = int(std::lround(seconds * 60));
    for (int i = 0; i < frames; ++i)
        device.Update(1.0 / 60);
}

} // namespace sl::test
