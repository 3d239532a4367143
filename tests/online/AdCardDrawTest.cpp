// What a player sees of a house advert: the dimmed game behind, the card with a character on it.
#if SNOWLINE_HAS_WINDOW
#include "engine/core/Engine.h"
#include "engine/render/Screenshot.h"
#include "engine/render/SpriteSet.h"
#include "online/AdRecorder.h"
#include "online/HouseAdService.h"
#include "skier/SkierModels.h"
#include "support/RenderTestSupport.h"
#include "support/TestEngine.h"
#include "ui/adverts/AdvertCard.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Shows one rewarded advert on a real drawing context and checks sampled pixels instead of object
// state. The portrait model is registered before the show, so the card has a character to draw.
// Initialising, loading and showing are separated by frames because the service answers on later
// frames. The test skips itself when no context can be opened.
TEST(AdCardDraw, TheCardDimsTheScreenAndShowsACharacter) {
    test::DrawingContext gl;
    std::string why;
    if (!gl.Open(360, 640, why)) GTEST_SKIP() << why;
    test::TestEngine e;
    // The layout uses the drawable's own size, so the sampled pixel positions match the laid-out
    // card.
    e->screenWidth = gl.window->drawableWidth();
    e->screenHeight = gl.window->drawableHeight();
    ModelSprite sprite;
    sprite.name = "portrait_1";
    sprite.mesh = SkierModel(0);
    SpriteSet::RegisterModel(sprite);

    HouseAdService& ads = HouseAdService::Install(AdsSettings{});
    AdvertCard::UseFor(ads);
    test::AdRecorder rec;
    ads.Initialize("test-game", true, &rec, rec.token());
    e.Frames(1);
    ads.Load("Rewarded_Android", &rec, rec.token());
    // 40 frames are about 0.67 seconds, longer than a load takes to answer.
    e.Frames(40);
    ads.Show("Rewarded_Android", &rec, rec.token());
    e.Frames(1);

    auto draw = [&](const char* keep) {
        gl.renderer->Render(*e);
        std::vector<uint8_t> px;
        gl.renderer->ReadPixels(px);
        test::Picture p = test::FromGL(px, gl.window->drawableWidth(), gl.window->drawableHeight());
        // The picture is kept only when a picture folder is set; the checks run either way.
        if (std::string dir = test::PictureFolder(); !dir.empty()) {
            std::string err;
            WritePng(dir + "/" + keep, p.width, p.height, px, err);
        }
        return p;
    };
    test::Picture pic = draw("advert-card.png");
    glm::vec3 corner = pic.At(4, 4);
    // A sum of 0.6 is an average of 0.2 per channel; the card's 2.4 below is 0.8.
    EXPECT_LT(corner.r + corner.g + corner.b, 0.6f) << "the game behind the card is dimmed";
    glm::vec3 card = pic.At(pic.width / 2, int(pic.height * 0.2f));
    EXPECT_GT(card.r + card.g + card.b, 2.4f) << "the card is light";
    size_t red = 0;
    glm::vec2 jacket = pic.Centroid(test::IsJacketRed, red);
    EXPECT_GT(red, 100u) << "the card shows a character";
    EXPECT_GT(jacket.y, pic.height * 0.16f);
    EXPECT_LT(jacket.y, pic.height * 0.5f);
}

} // namespace
} // namespace sl
#endif
