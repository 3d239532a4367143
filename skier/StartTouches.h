#pragma once
// The touches present when a run starts belong to the press that started it, not to steering: they are
// remembered from the start until each of them ends.
#include "engine/input/Input.h"

#include <array>

namespace sl {

class StartTouches {
  public:
    // The run starts: every touch present now is a start touch.
    void Take(const Input& in);
    // A start touch gone from the list without an end seen (the frame it ended ran no run step) must
    // not hold back a later touch that reuses its finger.
    void ForgetGone(const Input& in);
    bool Has(int fingerId) const;
    void Forget(int fingerId);

  private:
    std::array<int, Input::kMaxTouches> ids_{};
    int count_ = 0;
};

} // namespace sl
