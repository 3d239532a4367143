/*
 * Keeps one process-wide list of model sprites, at most one per name, and maps the fixed icon
 * names to their enum values.
 */
#include "engine/render/SpriteSet.h"

namespace sl {

void SpriteSet::RegisterModel(ModelSprite sprite) {
    ++version_;
    for (ModelSprite& m : models_)
        if (m.name == sprite.name) {
            m = std::move(sprite);
            return;
        }
    models_.push_back(std::move(sprite));
}

// The pointer looks into the vector itself, so it holds only until the next RegisterModel, which
// may overwrite the entry or move the whole list to new memory.
const ModelSprite* SpriteSet::FindModel(const std::string& name) {
    for (const ModelSprite& m : models_)
        if (m.name == name) return &m;
    return nullptr;
}

BuiltInIcon SpriteSet::FindIcon(std::string_view name) {
    struct Named {
        std::string_view name;
        BuiltInIcon icon;
    };
    static constexpr Named kIcons[] = {
        {"icon_pause", BuiltInIcon::Pause}, {"icon_play", BuiltInIcon::Play},
        {"icon_gear", BuiltInIcon::Gear},   {"icon_circle", BuiltInIcon::Circle},
        {"icon_close", BuiltInIcon::Close}, {"icon_frame", BuiltInIcon::Frame},
    };
    for (const Named& n : kIcons)
        if (n.name == name) return n.icon;
    return BuiltInIcon::None;
}

} // namespace sl
