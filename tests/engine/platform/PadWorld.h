#pragma once
// The controller-mapping tests' one world: an engine, the mapping, and the touch the pad holds.
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/platform/PadMapping.h"
#include "support/TestEngine.h"

namespace sl::test {

constexpr int kPadScreenW = 1080, kPadScreenH = 1920; // pixels

struct PadWorld {
    TestEngine e;
    PadMapping pad;
    Input& in() { return e->input(); }
    // One frame of input: this frame's events become what the game reads.
    void Frame() {
        in().EndFrame();
        in().BeginFrame(*e);
    }
    // The touch the pad holds, or null.
    const Touch* PadTouch() {
        for (int i = 0; i < in().touchCount(); ++i)
            if (in().GetTouch(i).fingerId == PadMapping::kFirstFingerId) return &in().GetTouch(i);
        return nullptr;
    }
    // The pad holds a touch that has not ended.
    bool PadTouching() {
        for (int i = 0; i < in().touchCount(); ++i)
            if (in().GetTouch(i).fingerId == PadMapping::kFirstFingerId &&
                in().GetTouch(i).phase != TouchPhase::Ended)
                return true;
        return false;
    }
};

} // namespace sl::test
