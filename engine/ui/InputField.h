#pragma once
// A one-line text input with a submit event.
#include "engine/core/Component.h"

#include <functional>
#include <string>
#include <vector>

namespace sl {

class InputField : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    static constexpr size_t kMaxChars = 64; // longer input is cut, never overflows a label
    std::string text;
    std::vector<std::function<void(const std::string&)>> onSubmit;
    void Submit(const std::string& typed);
};

} // namespace sl
