#pragma once
// A run record: what a session of the game started from and every input that reached the simulation,
// by step number, so the run can be played again exactly (a headless replay, the server's check of a
// submitted score). Kept as a small versioned binary and read back by a strict parser: a record that is
// not exactly what the game writes is refused with a reason.
//
// Layout (integers are LEB128 varints, signed ones zigzagged first):
//   "SLRR" format-byte
//   simulation-version seed start-scene platform width height
//   preference-count { key-code value }...
//   end-step event-count { step-delta kind-byte payload }...
// where a touch carries its finger and either whole-pixel varints or the two floats' bits, and names
// and texts are a length and their bytes.
#include "engine/input/Input.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

// Changes whenever the simulation or the course data would play a recorded input differently: a run
// recorded under another version cannot be checked by replaying it here.
inline constexpr uint32_t kSimulationVersion = 1;

struct RecordEvent {
    enum class Kind : uint8_t { Key, Touch, Text, Submit, Ad, FocusLost, Resize, Count };
    int64_t step = 0;
    Kind kind = Kind::Key;
    Key key = Key::Space;
    bool down = false;
    TouchPhase phase = TouchPhase::Began;
    uint8_t finger = 0;
    float x = 0, y = 0; // a touch's pixels; a resize's width and height
    std::string target; // a submitted field's or an advert unit's name
    std::string text;   // typed or submitted text, an advert's result

    bool operator==(const RecordEvent&) const = default;
};

struct RunRecord {
    static constexpr uint8_t kFormat = 1;
    static constexpr size_t kMaxBytes = 256 * 1024; // about an hour of busy play
    static constexpr size_t kMaxEvents = 100000;
    static constexpr int64_t kMaxSteps = 60LL * 60 * 60 * 2; // two hours at 60 steps a second
    static constexpr size_t kMaxTextBytes = 256;
    static constexpr size_t kMaxPrefs = 32;
    static constexpr int kMaxScreen = 16384; // pixels, either side

    uint32_t simulationVersion = kSimulationVersion;
    uint64_t seed = 1;
    uint8_t startScene = 0; // build index: 0 the intro, 1 the play scene
    bool ios = false;
    int32_t width = 1080, height = 1920;
    // The stored progress the session started from (only the keys the simulation reads, present ones).
    std::vector<std::pair<std::string, int64_t>> prefs;
    int64_t endStep = 0; // the step the record was taken at (the run's end)
    std::vector<RecordEvent> events;

    // The stored keys a record keeps, in key-code order ("unlockedplayer_N" follow as codes 16 + N).
    static const std::vector<std::string>& RecordedKeys();
    static constexpr int kMaxCharacters = 16;

    std::string Encode() const;
    // Reads exactly one record; on anything else returns false with a short reason.
    static bool Parse(std::string_view bytes, RunRecord& out, std::string& error);
    bool operator==(const RunRecord&) const = default;
};

// Base64 (standard alphabet, padded) for carrying a record in JSON and in the stores' text.
std::string ToBase64(std::string_view bytes);
bool FromBase64(std::string_view text, std::string& out, size_t maxBytes);

} // namespace sl
