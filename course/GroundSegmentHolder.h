#pragma once
// Sets up the object pool for each play scene: clears what an earlier run left, then pre-makes the
// trees and segments so no object is created while a run is played.
#include "engine/core/Component.h"

namespace sl {

class GroundSegmentHolder : public Component {
  public:
    unsigned framePhases() const override { return 0; }

    static constexpr int kTrees = 30; // trees made when the scene starts
    // Trees kept ready in all: hazard segments carry more trees each wave (some 80 at once by wave
    // 30), and making one in play would ask the heap mid-run; this covers runs to about wave 45.
    static constexpr int kTreesReserved = 128;
    static constexpr int kCopiesPerSegment = 3; // copies of each segment key
    static constexpr int kSegmentKeys = 14;

    void Awake() override;
    void Start() override;
};

} // namespace sl
