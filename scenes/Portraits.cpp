#include "scenes/Portraits.h"

#include "course/CourseModels.h"
#include "engine/render/SpriteSet.h"
#include "skier/SkierModels.h"
#include "ui/Palette.h"

#include <array>

namespace sl {

namespace {
// Picture n (1-based) shows this character; the pictures are not in character order.
constexpr std::array<int, kSkierLookCount> kCharacterOfPicture{0, 1, 2, 4, 3};
// A three-quarter view from a little above reads best at card size.
constexpr float kPortraitYaw = 25;   // degrees
constexpr float kPortraitPitch = 12; // degrees
constexpr float kGemYaw = 30;        // degrees
constexpr float kGemPitch = 15;      // degrees
} // namespace

void RegisterGameSprites() {
    for (size_t picture = 0; picture < kCharacterOfPicture.size(); ++picture)
        SpriteSet::RegisterModel(ModelSprite{"portrait_" + std::to_string(picture + 1),
                                             SkierPortraitModel(kCharacterOfPicture[picture]), kPortraitYaw,
                                             kPortraitPitch, palette::kPortraitBackground});
    SpriteSet::RegisterModel(ModelSprite{"gem", GemModel(), kGemYaw, kGemPitch, glm::vec4(0)});
}

std::string PortraitSprite(int character) {
    for (size_t picture = 0; picture < kCharacterOfPicture.size(); ++picture)
        if (kCharacterOfPicture[picture] == character) return "portrait_" + std::to_string(picture + 1);
    return "portrait_1";
}

} // namespace sl
