#pragma once
// The full-screen cross-fade: the trigger "start" covers the screen over the fade time; a newly loaded
// scene uncovers itself. The renderer draws a quad with `coverage()` as its opacity.
#include "engine/core/Component.h"

namespace sl {

class Animator;

class CrossfadeOverlay : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    static constexpr float kCoverSeconds = 1.2f; // fully covered before the 1.5 s load
    static constexpr float kRevealSeconds = 0.6f;
    Animator* animator = nullptr; // scene: the state machine GameManager fires
    bool revealOnStart = true;
    float coverage() const;
    void Awake() override;
};

} // namespace sl
