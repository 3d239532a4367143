#pragma once
// A text label; the renderer draws it inside its object's UIRect, faded by an Image's alpha on the
// same object.
#include "engine/core/Component.h"

#include <glm/glm.hpp>
#include <string>

namespace sl {

class Text : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    const std::string& text() const { return text_; }
    // Traces the change; setting the same text again does nothing.
    void SetText(const std::string& t);
    glm::vec4 color{1, 1, 1, 1};
    float fontSize = 48; // reference units: pixels on a 1080-wide play area, times the rect's scale
    enum class Align { Left, Center, Right } align = Align::Center;
    // Lists (the leaderboard's columns) read from the top of their rect; labels sit in its middle.
    bool alignTop = false;

  private:
    std::string text_;
};

} // namespace sl
