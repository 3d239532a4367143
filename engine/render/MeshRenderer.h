#pragma once
// Draws a mesh at its object's transform. Hidden renderers keep their object (and its logic) alive.
#include "engine/core/Component.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderRegistry.h"

namespace sl {

class MeshRenderer : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    MeshPtr mesh;
    glm::vec4 tint{1, 1, 1, 1}; // multiplies the vertex colours
    bool castShadow = true;     // a soft blob under the object
    float shadowRadius = 0.6f;  // units

    void OnEnable() override { RenderRegistry::Add(this); }
    void OnDisable() override { RenderRegistry::Remove(this); }
    void OnDestroy() override { RenderRegistry::Remove(this); }
};

} // namespace sl
