#pragma once
// Marks a hazard's hit volume in the trace: a `hazard` event whenever the skier touches it (op "hit",
// or "snowball" for the yeti's snowballs), so a run's end can be told apart by what ended it. The skier
// itself decides what the touch does.
#include "engine/core/Component.h"

#include <cstdint>

namespace sl {

class HazardContact : public Component {
  public:
    const char* hazard = "hazard"; // "avalanche", "yeti" or "goat"
    const char* op = "hit";

    unsigned framePhases() const override { return 0; }
    void OnTriggerEnter(Collider& other) override;
    int hits() const { return hits_; }

  private:
    int hits_ = 0;
    // A knocked-down skier's body is rebuilt at once and touches again: that is the same hit.
    const Collider* last_ = nullptr;
    int64_t lastFrame_ = -10;
};

} // namespace sl
