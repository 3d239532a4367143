#pragma once
// Named pictures for Image components. A model sprite is a mesh the renderer draws once into a
// texture of its own (framed to the mesh's bounds, lit like the scene) and then shows wherever an
// Image names it: character portraits, the gem icon. Registering is cheap and can happen at any
// time; the renderer draws a sprite the first time it is shown.
#include "engine/render/Mesh.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace sl {

struct ModelSprite {
    std::string name;
    MeshPtr mesh;
    float yawDegrees = 0;    // turn about the model's up axis (-Z) before framing
    float pitchDegrees = 20; // camera above the model's horizon
    glm::vec4 background{0, 0, 0, 0};
};

class SpriteSet {
  public:
    // Adds or replaces the sprite of that name.
    static void RegisterModel(ModelSprite sprite);
    static const ModelSprite* FindModel(const std::string& name);
    static const std::vector<ModelSprite>& models() { return models_; }

  private:
    static inline std::vector<ModelSprite> models_;
};

} // namespace sl
