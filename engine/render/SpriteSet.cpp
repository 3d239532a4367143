#include "engine/render/SpriteSet.h"

namespace sl {

void SpriteSet::RegisterModel(ModelSprite sprite) {
    for (ModelSprite& m : models_)
        if (m.name == sprite.name) {
            m = std::move(sprite);
            return;
        }
    models_.push_back(std::move(sprite));
}

const ModelSprite* SpriteSet::FindModel(const std::string& name) {
    for (const ModelSprite& m : models_)
        if (m.name == name) return &m;
    return nullptr;
}

} // namespace sl
