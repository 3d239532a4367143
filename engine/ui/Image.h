#pragma once
// A picture: a named sprite (drawn by the renderer from the game's sprite set) with a colour and alpha.
#include "engine/core/Component.h"

#include <glm/glm.hpp>
#include <string>

namespace sl {

class Image : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    const std::string& sprite() const { return sprite_; }
    void SetSprite(const std::string& s);
    float alpha() const { return color.a; }
    void SetAlpha(float a);
    glm::vec4 color{1, 1, 1, 1};

  private:
    std::string sprite_;
};

} // namespace sl
