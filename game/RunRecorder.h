#pragma once
// Records a session of the game as it is played: where it started (seed, scene, screen, the stored
// progress the simulation reads) and every input reaching the simulation by step, the window's focus
// losses and resizes too. A run's end takes a snapshot of it (RunRecord) to send with the score, so
// the server can replay the run. Recording stops, and snapshots are refused, once the session passes a
// record's bounds. No allocation per step while within its reserve.
#include "engine/input/Input.h"
#include "game/RunRecord.h"

#include <string>

namespace sl {

class Engine;

class RunRecorder : public InputTap {
  public:
    static constexpr size_t kReservedEvents = 4096;
    // The recorder of the running game, or null.
    static RunRecorder* Current();
    // The record's start, as the engine stands before its first scene loads.
    static RunRecord StartOf(Engine& e, uint64_t seed, int startScene);

    RunRecorder() = default;
    ~RunRecorder() override;
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    void Attach(Engine& e, RunRecord start);
    // Window events that reach the game outside its input, before the step they are seen in.
    void FocusLost();
    void Resized(int width, int height);

    // The session so far, ending at the current step (or, between steps, at the last one run); false
    // once it ran past a record's bounds.
    bool Snapshot(RunRecord& out, bool betweenSteps = false) const;
    // The snapshot as base64 for sending, or empty.
    std::string SnapshotText() const;
    bool overflowed() const { return overflowed_; }

    void OnKey(Key k, bool down) override;
    void OnTouch(const Touch& t) override;
    void OnText(std::string_view utf8) override;
    void OnSubmit(std::string_view field, std::string_view text) override;
    void OnScriptVerb(std::string_view verb, std::string_view target, std::string_view word) override;

  private:
    RecordEvent& Add(RecordEvent::Kind kind, size_t textBytes = 0);
    Engine* engine_ = nullptr;
    RunRecord record_;
    size_t bytes_ = 0; // an upper bound of the encoded size so far
    bool overflowed_ = false;
    RecordEvent spare_; // where events past the bounds go
};

} // namespace sl
