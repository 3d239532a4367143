#pragma once
// The whole game headless, as a player meets it: the real play scene with its screens, adverts and
// store, stepped frame by frame, with taps on named interface objects and a trace to read back.
#include "app/GameRunner.h"
#include "support/TraceLog.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sl {
class GameManager;
class Player;
class UIPlayScene;
} // namespace sl

namespace sl::test {

struct FlowSetup {
    uint64_t seed = 1;
    bool autopilot = false;
    std::vector<std::string> ads;          // --ads values
    std::map<std::string, int> storedInts; // written to the store before the game starts
    std::map<std::string, std::string> storedTexts;
    std::string script; // an input script, or empty
};

struct Flow {
    explicit Flow(FlowSetup setup = {});
    ~Flow();

    Engine& e() { return runner->engine(); }
    GameManager& gm();
    Player& player();
    UIPlayScene& ui();

    void Frames(int n) { runner->StepFrames(n); }
    void Seconds(double s) { Frames(int(s * 60 + 0.5)); }
    // Steps until `done` holds, at most `seconds`; true when it held.
    bool Until(const std::function<bool()>& done, double seconds);
    // Whether the named interface object is on screen (active in the hierarchy).
    bool Shown(const std::string& name);
    // Taps the centre of the named object and steps one frame; false when it is not on screen.
    bool Tap(const std::string& name);
    // Waits for the start screen's tap area and taps it.
    void StartRun();
    // Ends the run as a crash does.
    void Crash();
    // Rides the run (with the autopilot steering) until the distance reaches `meters`, then crashes.
    void CrashAt(float meters);
    int StoredInt(const std::string& key);
    bool Stored(const std::string& key);
    // The trace so far; ends the game (call once, at the end).
    std::vector<Json> Trace();

    TempDir dir;
    std::string dataDir;
    std::string tracePath;
    std::unique_ptr<GameRunner> runner;
};

} // namespace sl::test
