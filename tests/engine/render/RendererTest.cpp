// What the renderer puts on screen for a small lit scene: the depth-of-field blur the profile asks
// for, the cross-fade over everything, the interface widgets, particles and the trail.
#if SNOWLINE_HAS_WINDOW
#include "course/CourseModels.h"
#include "engine/core/Engine.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/fx/TrailRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screenshot.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "support/RenderTestSupport.h"
#include "skier/SkierModels.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Renders a small scene of snow, trees and a skier and measures what each renderer feature does to
// the picture. The fixture opens the window and builds the scene, then a test changes a renderer
// setting or adds objects, calls Draw again and compares the frames. Sharpness, mean colour and
// counts of matching pixels stand in for a stored reference image. Settings reach the renderer
// through callbacks that read the test's local variables, so a change shows in the next Draw.
constexpr int kW = 360, kH = 640;

class RendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        // A skip leaves SetUp here, before the scene is built, so `camera` stays null in a skipped
        // test.
        if (!gl.Open(kW, kH, why)) GTEST_SKIP() << why;
        e.engine->screenWidth = gl.window->drawableWidth();
        e.engine->screenHeight = gl.window->drawableHeight();
        Scene& s = e->activeScene();
        e->Build([&] {
            GameObject& cam = s.CreateObject("Camera");
            cam.transform().SetPosition({0, -10, -14});
            cam.transform().SetRotation(LookRotation(glm::vec3(0, 10, 14), {0, 1, 0}));
            camera = &cam.AddComponent<Camera>();
            camera->fieldOfView = 50;
            GameObject& ground = s.CreateObject("Ground");
            ground.AddComponent<MeshRenderer>().mesh = GroundSegmentModel(24, 52.1f, 2);
            // Trees stand at x = -4, -2, 0, 2 and 4, with y alternating between 0 and 2 and sizes
            // running 0, 1, 2, 0, 1.
            for (int i = 0; i < 5; ++i) {
                GameObject& tree = s.CreateObject("Tree");
                tree.transform().SetPosition({-4.0f + 2.0f * float(i), float(i % 2) * 2.0f, 0});
                tree.AddComponent<MeshRenderer>().mesh = TreeModel(i % 3);
            }
            GameObject& skier = s.CreateObject("Skier");
            skier.AddComponent<MeshRenderer>().mesh = SkierModel(0);
        });
    }
    // Does not step the engine, so the scene stands still between calls and a difference comes
    // from what the test changed.
    test::Picture Draw() {
        gl.renderer->Render(*e);
        std::vector<uint8_t> px;
        gl.renderer->ReadPixels(px);
        return test::FromGL(px, gl.window->drawableWidth(), gl.window->drawableHeight());
    }
    void Keep(const test::Picture& p, const char* name) { test::KeepPicture(p, name); }
    // How much neighbouring pixels differ: high for sharp edges, low once blurred.
    static double Detail(const test::Picture& p) {
        double sum = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 1; x < p.width; ++x)
                sum += glm::length(p.At(x, y) - p.At(x - 1, y));
        // Dividing by the pixel count gives a mean per pixel, so the value does not grow with the
        // size of the picture.
        return sum / double(p.width * p.height);
    }
    // Comes before the engine so that it outlives it: members are destroyed in reverse order.
    test::DrawingContext gl;
    test::TestEngine e;
    Camera* camera = nullptr;
};

TEST_F(RendererTest, DepthOfFieldBlursAsTheFocusComesInAndNotWhileTheVolumeIsOff) {
    // The blur is compared with the plain picture, so no edge smoothing softens that one.
    gl.renderer->SetAntialiasing(GLRenderer::Antialiasing::None);
    PostProfile profile;
    profile.aperture = 2.8f;
    profile.focalLength = 60;
    // Hands out the address of the local profile, so each edit below takes effect at the next
    // Draw. The profile must stay alive for as long as anything is drawn with this callback.
    gl.renderer->postProfile = [&] { return &profile; };
    // The lens values are already set here, so this baseline also shows that the switch alone
    // keeps the blur away.
    profile.volumeEnabled = false;
    test::Picture off = Draw();
    profile.volumeEnabled = true;
    profile.focusDistance = 4; // the game's "sharp"
    test::Picture sharp = Draw();
    profile.focusDistance = 1.0f; // halfway in: the scene, some 17 units off, is well out of focus
    test::Picture half = Draw();
    profile.focusDistance = 0.1f; // fully blurred
    test::Picture blurred = Draw();
    Keep(sharp, "dof-sharp.png");
    Keep(blurred, "dof-blurred.png");
    EXPECT_NEAR(Detail(sharp), Detail(off), Detail(off) * 0.05) << "focus 4 should look like no blur";
    // The checks form a ladder: sharp is within 5% of off, half loses at least a tenth of sharp's
    // detail, and blurred falls below half and under 60% of off.
    EXPECT_LT(Detail(half), Detail(sharp) * 0.9);
    EXPECT_LT(Detail(blurred), Detail(half));
    EXPECT_LT(Detail(blurred), Detail(off) * 0.6);
    // The picture is blurred, not darkened or tinted.
    size_t n;
    glm::vec2 where = blurred.Centroid([](glm::vec3 c) { return c.r > 0.85f && c.b > 0.9f; }, n);
    // At least a quarter of the 360 x 640 frame, 57600 pixels, must still be bright snow or sky.
    EXPECT_GT(n, size_t(kW * kH / 4)) << where.x;
}

TEST_F(RendererTest, EachEdgeSmoothingSoftensTheEdgesAndKeepsThePicture) {
    using AA = GLRenderer::Antialiasing;
    gl.renderer->SetAntialiasing(AA::None);
    test::Picture plain = Draw();
    // How hard the steps between neighbours are (a step spread over two pixels counts half), and the
    // picture's mean colour.
    auto steps = [](const test::Picture& p) {
        double sum = 0;
        for (int y = 1; y < p.height; ++y)
            for (int x = 1; x < p.width; ++x) {
                glm::vec3 dx = p.At(x, y) - p.At(x - 1, y), dy = p.At(x, y) - p.At(x, y - 1);
                // Squares are what make a softened edge count less. A step of 1 between two pixels
                // adds 1, but split into two steps of 0.5 it adds 0.25 + 0.25 = 0.5. Plain
                // differences would add up to 1 both times.
                sum += double(glm::dot(dx, dx) + glm::dot(dy, dy));
            }
        return sum;
    };
    // Summed in double, as adding over 230000 small values in float would lose precision that the
    // 0.01 limit below relies on.
    auto mean = [](const test::Picture& p) {
        glm::dvec3 sum(0);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                sum += glm::dvec3(p.At(x, y));
        return glm::vec3(sum / double(p.width * p.height));
    };
    // Without hard edges in the plain picture the comparison below would prove nothing, so the
    // test stops here.
    ASSERT_GT(steps(plain), 100.0) << "the scene has no hard edges to smooth";
    struct Case {
        const char* name;
        AA mode;
        int samples;
    };
    // The last value is the least number of scene samples to expect; the edge filter needs none,
    // so 0 accepts whatever is reported.
    const Case cases[] = {{"edge filter", AA::EdgeFilter, 0}, {"multisampling", AA::Multisample, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl.renderer->SetAntialiasing(c.mode);
        // The mode is read back because the request may not be granted; a mode that did not take
        // is passed over and not failed.
        if (gl.renderer->antialiasing() != c.mode) continue; // the driver offers no multisampling
        EXPECT_GE(gl.renderer->sceneSamples(), c.samples);
        test::Picture smooth = Draw();
        Keep(smooth, c.mode == AA::EdgeFilter ? "aa-edges.png" : "aa-msaa.png");
        // Hard steps must drop by at least 15%, while the mean colour may move by less than 0.01,
        // so a darker or flatter picture cannot pass as a smoother one.
        EXPECT_LT(steps(smooth), steps(plain) * 0.85) << steps(smooth) << " of " << steps(plain);
        EXPECT_LT(glm::length(mean(smooth) - mean(plain)), 0.01f) << "smoothing changed the picture";
    }
}

TEST_F(RendererTest, TheCrossFadeCoversEverythingByItsCoverage) {
    GLRenderer::Fade fade;
    fade.color = {0.1f, 0.2f, 0.9f, 1};
    // Captures the local by reference but returns a copy, so each Draw sees the coverage set just
    // before it.
    gl.renderer->fade = [&] { return fade; };
    test::Picture clear = Draw();
    fade.coverage = 0.5f;
    test::Picture half = Draw();
    fade.coverage = 1;
    test::Picture full = Draw();
    Keep(half, "fade-half.png");
    // Two opposite corners and the centre. Only the first pair names its type, which the braced
    // ones after it need in order to compile.
    for (auto [x, y] : {std::pair{10, 10}, {kW / 2, kH / 2}, {kW - 5, kH - 5}}) {
        // Half coverage is an even mix: a red of 0.9 under the fade's 0.1 should come out as 0.5.
        // At full coverage nothing of the scene may remain.
        glm::vec3 want = glm::mix(clear.At(x, y), glm::vec3(fade.color), 0.5f);
        EXPECT_NEAR(glm::distance(half.At(x, y), want), 0, 0.02f) << x << "," << y;
        EXPECT_NEAR(glm::distance(full.At(x, y), glm::vec3(fade.color)), 0, 0.01f);
    }
}

TEST_F(RendererTest, WidgetsDrawInTheirRectsAndTheFadeObjectOnlyAsTheFade) {
    Image* panel = nullptr;
    GameObject* fadeObject = nullptr;
    e->Build([&] {
        GameObject& p = e->activeScene().CreateObject("Panel");
        UIRect& r = p.AddComponent<UIRect>();
        r.anchorMin = {0.1f, 0.6f};
        r.anchorMax = {0.9f, 0.8f};
        panel = &p.AddComponent<Image>();
        panel->color = {0.9f, 0.2f, 0.6f, 1};
        GameObject& label = e->activeScene().CreateObject("Label");
        UIRect& lr = label.AddComponent<UIRect>();
        lr.anchorMin = {0.1f, 0.1f};
        lr.anchorMax = {0.9f, 0.3f};
        Text& t = label.AddComponent<Text>();
        t.color = {1.0f, 0.9f, 0.1f, 1};
        t.fontSize = 120;
        t.SetText("GAME OVER");
        GameObject& f = e->activeScene().CreateObject("Crossfade");
        f.AddComponent<UIRect>();
        f.AddComponent<Image>().color = {0, 0, 0, 1};
        fadeObject = &f;
    });
    // Coverage is 0, so the fade itself adds nothing. Naming the object tells the renderer that
    // its black Image belongs to the fade and is not an ordinary widget.
    gl.renderer->fade = [&] { return GLRenderer::Fade{0, glm::vec4(0, 0, 0, 1), fadeObject}; };
    test::Picture pic = Draw();
    Keep(pic, "widgets.png");
    int w = pic.width, h = pic.height;
    // The panel's colour fills its rect (but for the rounded corners) and nowhere else.
    size_t n = 0;
    glm::vec2 c =
        pic.Centroid([](glm::vec3 p) { return glm::distance(p, glm::vec3(0.9f, 0.2f, 0.6f)) < 0.1f; }, n);
    // The rect covers 0.8 * 0.2 of 360 x 640, which is 36864 pixels; the 5% allowance is for the
    // rounded corners.
    EXPECT_GT(n, size_t(0.8f * 0.2f * float(w * h) * 0.95f));
    EXPECT_NEAR(c.x, w * 0.5f, 3);
    // The rect runs from 0.6 to 0.8 of the height, so its middle is at 0.7, or row 448.
    EXPECT_NEAR(c.y, h * 0.7f, 3);
    // The label's yellow lies inside the label's rect.
    glm::vec2 t = pic.Centroid([](glm::vec3 p) { return p.r > 0.8f && p.g > 0.7f && p.b < 0.3f; }, n);
    EXPECT_GT(n, 300u);
    EXPECT_NEAR(t.y, h * 0.2f, h * 0.05f);
    // Not covered by the black full-screen picture of the fade object.
    size_t black = 0;
    pic.Centroid([](glm::vec3 p) { return glm::length(p) < 0.05f; }, black);
    // Up to a twentieth of the frame may be dark, which leaves room for dark spots in the scene
    // but not for a full-screen black picture.
    EXPECT_LT(black, size_t(w * h / 20));

    panel->SetAlpha(0);
    test::Picture hidden = Draw();
    hidden.Centroid([](glm::vec3 p) { return glm::distance(p, glm::vec3(0.9f, 0.2f, 0.6f)) < 0.05f; }, n);
    EXPECT_EQ(n, 0u);
}

TEST_F(RendererTest, ParticlesAndTheTrailShowOnTheSnow) {
    ParticleSystem* spray = nullptr;
    TrailRenderer* trail = nullptr;
    GameObject* carrier = nullptr;
    e->Build([&] {
        GameObject& go = e->activeScene().CreateObject("Spray");
        go.transform().SetPosition({2, -3, -0.5f});
        spray = &go.AddComponent<ParticleSystem>();
        spray->burst = 60;
        spray->loop = false;
        spray->color = {1.0f, 0.3f, 0.3f, 1}; // red so the test can find it
        spray->size = 0.4f;
        GameObject& t = e->activeScene().CreateObject("Trail");
        trail = &t.AddComponent<TrailRenderer>();
        trail->color = {0.1f, 0.1f, 0.9f, 1};
        trail->width = 0.8f;
        carrier = &t;
    });
    // Taken before Play and SetEmitting, so it holds whatever red and blue the scene has without
    // either effect.
    test::Picture before = Draw();
    spray->Play();
    trail->SetEmitting(true);
    for (int i = 0; i < 30; ++i) {
        // The carrier moves before each step, so the trail sees a new position every time. It runs
        // from (-3, -4) to (2.8, -1.1) over the 30 steps.
        carrier->transform().SetPosition({-3.0f + 0.2f * float(i), -4.0f + 0.1f * float(i), 0});
        e->Step();
    }
    test::Picture after = Draw();
    Keep(after, "particles-trail.png");
    // Relative to the red channel, so shaded spray still counts, while snow fails because its
    // three channels are nearly equal.
    auto reddish = [](glm::vec3 p) { return p.r > 0.6f && p.g < p.r * 0.8f && p.b < p.r * 0.8f; };
    auto blueish = [](glm::vec3 p) { return p.b > 0.4f && p.r < p.b * 0.6f; };
    size_t r0, r1, b0, b1;
    before.Centroid(reddish, r0);
    after.Centroid(reddish, r1);
    before.Centroid(blueish, b0);
    after.Centroid(blueish, b1);
    // The skier's jacket is red as well, so the spray has to add more than 100 pixels to the
    // earlier count and not just exceed a fixed number.
    EXPECT_GT(r1, r0 + 100) << "no spray drawn";
    EXPECT_GT(b1, b0 + 100) << "no trail drawn";
}

} // namespace
} // namespace sl
#endif
