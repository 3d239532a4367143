#pragma once
// The post-processing volume on a camera's object: it points at the scene's shared depth-of-field
// profile, so changes made through it change the profile asset itself.
#include "engine/core/Component.h"
#include "engine/render/Camera.h"

#include <memory>

namespace sl {

class PostVolume : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    // The shared profile; null means the profile carries no depth-of-field settings.
    std::shared_ptr<PostProfile> profile;

    bool enabledVolume() const { return profile && profile->volumeEnabled; }
};

} // namespace sl
