#pragma once
// Plays a run record back: an input driver that feeds each recorded event to the game at its step,
// exactly where the recorder saw it arrive, so the game cannot tell the replay from the session.
#include "game/RunRecord.h"

namespace sl {

class Engine;

class RunReplayer {
  public:
    explicit RunReplayer(RunRecord record) : record_(std::move(record)) {}
    void Attach(Engine& e);
    const RunRecord& record() const { return record_; }
    // Steps a replay runs: up to and including the step its record was taken at.
    int64_t Steps() const { return record_.endStep + 1; }

  private:
    RunRecord record_;
    size_t next_ = 0;
};

} // namespace sl
