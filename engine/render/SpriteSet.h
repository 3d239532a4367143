#pragma once
// Named pictures for Image components. A model sprite is a mesh the renderer draws once into a
// texture of its own (framed to the mesh's bounds, lit like the scene) and then shows wherever an
// Image names it: character portraits, the gem icon. Registering is cheap and can happen at any
// time; the renderer draws a sprite the first time it is shown, and again after it is replaced.
//
// Built-in icons, drawn by the renderer's interface shader in the Image colour, fitted into a
// square in the middle of the rect (the frame alone follows the whole rect):
//   "icon_pause"  two upright bars        "icon_play"   a triangle pointing right
//   "icon_gear"   a toothed wheel         "icon_circle" a filled disc
//   "icon_close"  a diagonal cross        "icon_frame"  an outline ring around the rect
#include "engine/render/Mesh.h"

#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

struct ModelSprite {
    std::string name;
    MeshPtr mesh;
    float yawDegrees = 0;    // turn about the model's up axis (-Z) before framing
    float pitchDegrees = 20; // camera above the model's horizon
    glm::vec4 background{0, 0, 0, 0};
};

enum class BuiltInIcon { None = 0, Pause, Play, Gear, Circle, Close, Frame };

class SpriteSet {
  public:
    // Adds or replaces the sprite of that name.
    static void RegisterModel(ModelSprite sprite);
    static const ModelSprite* FindModel(const std::string& name);
    static const std::vector<ModelSprite>& models() { return models_; }
    // Bumped on every registration, so a renderer knows to look again.
    static uint64_t version() { return version_; }
    // The built-in icon of that name, or None.
    static BuiltInIcon FindIcon(std::string_view name);

  private:
    static inline thread_local std::vector<ModelSprite> models_;
    static inline thread_local uint64_t version_ = 0;
};

} // namespace sl
