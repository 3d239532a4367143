#pragma once
// A picture: a named sprite with a colour and alpha, drawn by the renderer inside its UIRect. An empty
// name draws a rounded box in the colour; a model sprite (SpriteSet::RegisterModel) draws its
// portrait fitted into the rect and tinted; the built-in icons are listed in SpriteSet.h. The alpha
// also fades a Text on the same object.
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
