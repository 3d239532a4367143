// What the interface draws: model portraits and built-in icons in their rects, labels fading with
// their picture, the focus ring, and the portrait play area in the middle of a landscape window.
#if SNOWLINE_HAS_WINDOW
#include "course/CourseModels.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screenshot.h"
#include "engine/render/SpriteSet.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "support/RenderTestSupport.h"
#include "skier/SkierModels.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Renders interface widgets in a real window and checks the pixels that come back. A test adds
// objects through the fixture's Picture, calls Draw to render the engine and read the frame, then
// probes single points or counts matching pixels with Bounds and Centroid. Where a check needs a
// baseline, that frame is drawn before the object or state under test is set up. LandscapeDraw
// reuses the same helpers with a wide window and a small scene behind the widgets.
constexpr glm::vec3 kGreen{0.1f, 0.8f, 0.2f};

// A tolerance instead of equality, because the colour comes back through the renderer and an 8-bit
// picture. {0.1, 0.7, 0.2} is 0.1 away and still counts, {0.1, 0.6, 0.2} is 0.2 away and does not.
bool IsGreen(glm::vec3 c) {
    return glm::distance(c, kGreen) < 0.12f;
}

class InterfaceDraw : public ::testing::Test {
  protected:
    // GTEST_SKIP returns from this function only, so a caller with more setup to do must ask
    // IsSkipped first. The engine gets the drawable size and not the requested one, because Draw
    // reads the frame back in that size.
    void Open(int w, int h) {
        std::string why;
        if (!gl.Open(w, h, why)) GTEST_SKIP() << why;
        e.engine->screenWidth = gl.window->drawableWidth();
        e.engine->screenHeight = gl.window->drawableHeight();
    }
    void SetUp() override { Open(360, 640); }
    // A picture object with a rect at the given anchors.
    Image& Picture(const char* name, glm::vec2 a0, glm::vec2 a1, const std::string& sprite = "") {
        // Filled in by the lambda, which has to have run by the time Build returns, since the
        // pointer is dereferenced right after.
        Image* img = nullptr;
        e->Build([&] {
            GameObject& go = e->activeScene().CreateObject(name);
            UIRect& r = go.AddComponent<UIRect>();
            r.anchorMin = a0;
            r.anchorMax = a1;
            img = &go.AddComponent<Image>();
            // Green lets IsGreen find the shape. The colour also tints a sprite, so the portrait
            // tests set white afterwards to see the model's own colours.
            img->color = glm::vec4(kGreen, 1);
            img->SetSprite(sprite);
        });
        return *img;
    }
    // Renders without stepping the engine, so two calls in a row differ only by what the test
    // changed between them.
    test::Picture Draw(const char* keep = nullptr) {
        gl.renderer->Render(*e);
        std::vector<uint8_t> px;
        gl.renderer->ReadPixels(px);
        test::Picture p = test::FromGL(px, gl.window->drawableWidth(), gl.window->drawableHeight());
        // A file is written only when the caller names one and a picture folder is set; the checks
        // themselves never depend on it.
        if (std::string dir = test::PictureFolder(); keep && !dir.empty()) {
            std::string err;
            WritePng(dir + "/" + keep, p.width, p.height, px, err);
        }
        return p;
    }
    // The box around the pixels `match` accepts: x0, y0, x1, y1, and how many there were.
    template <typename F> static glm::vec4 Bounds(const test::Picture& p, F match, size_t& n) {
        // Starts inside out, so the first match sets all four sides. With no match the box stays
        // inside out and n is 0, so look at n before trusting the box.
        glm::vec4 b(1e9f, 1e9f, -1e9f, -1e9f);
        n = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (match(p.At(x, y))) {
                    b = {std::min(b.x, float(x)), std::min(b.y, float(y)), std::max(b.z, float(x)),
                         std::max(b.w, float(y))};
                    ++n;
                }
        return b;
    }
    // Declared before the engine because members are destroyed in reverse order: the engine goes
    // first, while the drawing context still exists.
    test::DrawingContext gl;
    test::TestEngine e;
};

TEST_F(InterfaceDraw, AModelSpriteIsAnUprightPortraitFittedIntoItsRectOnATransparentGround) {
    ModelSprite sprite;
    sprite.name = "test_skier_portrait";
    sprite.mesh = SkierModel(0);
    sprite.pitchDegrees = 15;
    SpriteSet::RegisterModel(sprite);
    // The frame without the portrait; later it tells which pixels the portrait changed and what
    // lies behind a faded one.
    test::Picture empty = Draw();
    // 180 x 192 pixels: the square portrait fills 180 x 180 in the middle.
    Image& img = Picture("Portrait", {0.25f, 0.3f}, {0.75f, 0.6f}, sprite.name);
    img.color = {1, 1, 1, 1};
    test::Picture pic = Draw("portrait.png");
    size_t red = 0, changed = 0;
    glm::vec2 jacket = pic.Centroid(test::IsJacketRed, red);
    // An assert and not an expectation, because the jacket's centre is used below as a pixel
    // position and means nothing without matches.
    ASSERT_GT(red, 300u) << "no skier in the portrait";
    glm::vec4 figure(1e9f, 1e9f, -1e9f, -1e9f);
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            if (glm::distance(pic.At(x, y), empty.At(x, y)) > 0.03f) {
                figure = {std::min(figure.x, float(x)), std::min(figure.y, float(y)),
                          std::max(figure.z, float(x)), std::max(figure.w, float(y))};
                ++changed;
            }
    // Framed to the model: it spans the square's height (less a margin), centred, and the square's
    // corners still show what lies behind.
    EXPECT_GE(figure.x, 89);
    EXPECT_LE(figure.z, 271);
    EXPECT_GE(figure.y, 197);
    EXPECT_LE(figure.w, 379);
    EXPECT_GT(figure.w - figure.y, 180 * 0.8f) << "the tall skier fills the frame's height";
    EXPECT_NEAR((figure.x + figure.z) * 0.5f, 180, 12);
    EXPECT_LT(changed, size_t(180 * 180 * 0.6f)) << "the background should stay transparent";
    EXPECT_LT(jacket.y, (figure.y + figure.w) * 0.5f) << "upright: the jacket above the skis";

    // At half alpha a pixel should lie midway between the empty frame and the opaque portrait, so
    // the same jacket pixel is read from all three pictures.
    img.SetAlpha(0.5f);
    test::Picture half = Draw();
    glm::vec3 full = pic.At(int(jacket.x), int(jacket.y)), faded = half.At(int(jacket.x), int(jacket.y));
    glm::vec3 behind = empty.At(int(jacket.x), int(jacket.y));
    EXPECT_NEAR(glm::distance(faded, glm::mix(behind, full, 0.5f)), 0, 0.06f) << "alpha fades it";
    // Blue has no red to pass on, so a multiplied tint leaves no jacket red at all. Assigning the
    // whole colour also brings alpha back to 1.
    img.color = {0, 0, 1, 1};
    test::Picture tinted = Draw();
    tinted.Centroid(test::IsJacketRed, red);
    EXPECT_EQ(red, 0u) << "the colour tints the portrait";
}

TEST_F(InterfaceDraw, ADelayedPortraitShowsNothingInItsPlaceAndThenTheModel) {
    ModelSprite sprite;
    sprite.name = "test_delayed_portrait";
    sprite.mesh = SkierModel(0);
    SpriteSet::RegisterModel(sprite);
    test::Picture empty = Draw();
    // Set after the baseline is drawn, so the frame that holds the portrait back is the first one
    // that contains it.
    gl.renderer->spriteDelayFrames = 1; // as the game's first picture does
    Picture("Portrait", {0.25f, 0.3f}, {0.75f, 0.6f}, sprite.name).color = {1, 1, 1, 1};
    test::Picture first = Draw();
    size_t changed = 0, red = 0;
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x)
            if (glm::distance(first.At(x, y), empty.At(x, y)) > 0.03f) ++changed;
    EXPECT_EQ(changed, 0u) << "the portrait waits, and no plain box stands in for it";
    test::Picture second = Draw();
    second.Centroid(test::IsJacketRed, red);
    EXPECT_GT(red, 300u) << "the portrait comes in the next frame";
}

TEST_F(InterfaceDraw, BuiltInIconsHaveTheirShapesAndAnUnknownNameDrawsTheBox) {
    // Each icon in its own 120 x 128 cell; the shape keeps a square in the middle.
    struct Case {
        const char* sprite;
        // Points in the 120 x 120 square, relative to its centre in half sizes: inside, outside.
        std::vector<glm::vec2> in, out;
    };
    const Case cases[] = {
        {"icon_pause", {{-0.32f, 0}, {0.32f, 0}, {-0.32f, 0.5f}}, {{0, 0}, {0, -0.8f}, {0.7f, 0}}},
        {"icon_play", {{-0.2f, 0}, {0.3f, 0}, {-0.35f, 0.5f}}, {{0.5f, 0.4f}, {-0.6f, 0}, {0.8f, 0}}},
        {"icon_gear", {{0.45f, 0}, {0, 0.45f}}, {{0, 0}, {0.9f, 0.9f}}},
        {"icon_circle", {{0, 0}, {0.8f, 0}}, {{0.8f, 0.8f}, {-0.75f, -0.75f}}},
        {"icon_close", {{0, 0}, {0.4f, 0.4f}, {-0.4f, 0.4f}}, {{0.5f, 0}, {0, -0.5f}}},
        {"no_such_sprite", {{0, 0}, {0.8f, 0.8f}}, {}}, // the plain box fills the cell
    };
    // The index gives the cell: three columns, then the next row. Index 4, icon_close, lands in
    // column 1 of row 1, which is x 120..240 and y 128..256. The checking loop below must count in
    // the same order.
    int i = 0;
    for (const Case& c : cases) {
        float col = float(i % 3), row = float(i / 3);
        Picture(c.sprite, {col / 3, row * 0.2f}, {(col + 1) / 3, row * 0.2f + 0.2f}, c.sprite);
        ++i;
    }
    test::Picture pic = Draw("icons.png");
    i = 0;
    for (const Case& c : cases) {
        glm::vec2 centre(120 * float(i % 3) + 60, 128 * float(i / 3) + 64);
        for (glm::vec2 p : c.in) {
            // 60 is half of the 120 square. For icon_pause the centre is (60, 64), so the point
            // (-0.32, 0) becomes x 40.8 and reads pixel (40, 64) in the left bar, while (0, 0)
            // reads the gap between the bars.
            glm::vec2 at = centre + p * 60.0f;
            EXPECT_TRUE(IsGreen(pic.At(int(at.x), int(at.y)))) << c.sprite << " at " << p.x << "," << p.y;
        }
        for (glm::vec2 p : c.out) {
            glm::vec2 at = centre + p * 60.0f;
            EXPECT_FALSE(IsGreen(pic.At(int(at.x), int(at.y)))) << c.sprite << " at " << p.x << "," << p.y;
        }
        ++i;
    }
}

TEST_F(InterfaceDraw, TheFrameRingsItsWholeRectAndTheFocusRingShowsOnlyForALiveFocus) {
    Image& frame = Picture("Frame", {0.1f, 0.7f}, {0.9f, 0.8f}, "icon_frame");
    test::Picture pic = Draw("frame.png");
    // 36..324 x 448..512: the ring along the edge, nothing in the middle.
    EXPECT_TRUE(IsGreen(pic.At(180, 449)));
    EXPECT_TRUE(IsGreen(pic.At(37, 480)));
    EXPECT_TRUE(IsGreen(pic.At(323, 480)));
    EXPECT_FALSE(IsGreen(pic.At(180, 480)));
    // Eight pixels above the rect's top edge at 448, so the frame must not spill out.
    EXPECT_FALSE(IsGreen(pic.At(180, 440)));

    // Matches the warm yellow of the focus ring. The frame's own green has a red of only 0.1 and
    // cannot be mistaken for it.
    auto ring = [](glm::vec3 c) { return c.r > 0.9f && c.g > 0.75f && c.g < 0.95f && c.b < 0.35f; };
    size_t n = 0;
    Bounds(pic, ring, n);
    EXPECT_EQ(n, 0u) << "no focus, no ring";
    UIRect* rect = frame.gameObject().GetComponent<UIRect>();
    e->ui().focused = rect;
    test::Picture focused = Draw("focus.png");
    glm::vec4 b = Bounds(focused, ring, n);
    // The box must reach past 36..324 and 448..512 on all four sides, which shows that the ring is
    // drawn around the widget and not over its edge.
    EXPECT_GT(n, 400u);
    EXPECT_LT(b.x, 36);
    EXPECT_GT(b.z, 324);
    EXPECT_LT(b.y, 448);
    EXPECT_GT(b.w, 512);
    // The test leaves `focused` pointing at the rect, so hiding the object alone has to be enough
    // to remove the ring.
    e->Build([&] { frame.gameObject().SetActive(false); });
    Bounds(Draw(), ring, n);
    EXPECT_EQ(n, 0u) << "a hidden focus draws no ring";
}

TEST_F(InterfaceDraw, ALabelFadesWithThePictureOnItsObject) {
    Image& card = Picture("Card", {0.1f, 0.4f}, {0.9f, 0.6f});
    card.color = {0.1f, 0.2f, 0.5f, 1};
    e->Build([&] {
        Text& t = card.gameObject().AddComponent<Text>();
        t.color = {1.0f, 0.9f, 0.1f, 1};
        t.fontSize = 120;
        t.SetText("TAP");
    });
    auto yellow = [](glm::vec3 p) { return p.r > 0.8f && p.g > 0.7f && p.b < 0.3f; };
    size_t shown = 0, faded = 0;
    Draw().Centroid(yellow, shown);
    EXPECT_GT(shown, 300u);
    // Only the picture's alpha changes and the text keeps its own alpha of 1, so the yellow can
    // vanish only if the label takes over the fade of the Image beside it.
    card.SetAlpha(0.02f);
    Draw().Centroid(yellow, faded);
    EXPECT_EQ(faded, 0u);
}

class LandscapeDraw : public InterfaceDraw {
  protected:
    void SetUp() override {
        Open(640, 360);
        // The skip inside Open ended Open alone; without this return the scene would still be
        // built for a skipped test.
        if (IsSkipped()) return;
        Scene& s = e->activeScene();
        e->Build([&] {
            GameObject& cam = s.CreateObject("Camera");
            cam.transform().SetPosition({0, -10, -14});
            // The direction is the camera's position negated, so it looks straight at the origin,
            // where the skier stands.
            cam.transform().SetRotation(LookRotation(glm::vec3(0, 10, 14), {0, 1, 0}));
            cam.AddComponent<Camera>().fieldOfView = 50;
            GameObject& ground = s.CreateObject("Ground");
            // Reaches 30 units to either side of the skier, so a scene spread over the whole
            // window would put snow where the test looks for sky.
            ground.AddComponent<MeshRenderer>().mesh = GroundSegmentModel(60, 80, 2);
            s.CreateObject("Skier").AddComponent<MeshRenderer>().mesh = SkierModel(0);
        });
    }
};

TEST_F(LandscapeDraw, ThePortraitGameSitsInTheMiddleWithSkyAtTheSides) {
    Image& bar = Picture("Bar", {0, 0.9f}, {1, 1});
    bar.color = {0.9f, 0.2f, 0.6f, 1};
    test::Picture pic = Draw("landscape.png");
    // The play area: 360 high, 203 wide, from x = 218.
    const RenderSettings& rs = gl.renderer->settings;
    // All six columns lie outside the play area; 200 and 430 sit close to its two edges to catch
    // one that is too wide.
    for (int x : {5, 100, 200, 430, 520, 634})
        for (int y : {10, 180, 350}) {
            // Rows count from the top but the sky blends from the bottom, so y is flipped, and the
            // half aims at the pixel's centre. Row 10 of 360 gives 349.5 / 360, about 0.97, nearly
            // the top colour.
            float up = (float(pic.height - 1 - y) + 0.5f) / float(pic.height);
            glm::vec3 sky = glm::mix(rs.skyBottom, rs.skyTop, up);
            EXPECT_NEAR(glm::distance(pic.At(x, y), sky), 0, 0.03f) << "side at " << x << "," << y;
        }
    size_t red = 0;
    glm::vec2 skier = pic.Centroid(test::IsJacketRed, red);
    ASSERT_GT(red, 10u);
    EXPECT_NEAR(skier.x, 320, 6) << "the skier in the middle of the window";
    size_t n = 0;
    glm::vec4 b = Bounds(
        pic, [](glm::vec3 c) { return glm::distance(c, glm::vec3(0.9f, 0.2f, 0.6f)) < 0.1f; }, n);
    ASSERT_GT(n, 0u);
    // 203 columns from 218 end at column 420, and the bar's top anchor gives 0.9 * 360 = 324.
    EXPECT_NEAR(b.x, 218, 1.5f) << "a full-width bar spans the play area only";
    EXPECT_NEAR(b.z, 420, 1.5f);
    EXPECT_NEAR(b.y, 324, 1.5f);
    // The scene is drawn with the play area's aspect: the same picture as a 203 x 360 window.
    EXPECT_NEAR(float(gl.renderer->renderWidth()) / float(gl.renderer->renderHeight()), 203.0f / 360.0f,
                0.01f);
}

} // namespace
} // namespace sl
#endif
