// Depth of field with the game's tilted view: during a run the skier and the snow around it stay
// sharp while the far slope at the top softens a little; the game-over focus blurs the whole picture,
// and the blur comes in step by step as the focus distance eases toward it.
#if SNOWLINE_HAS_WINDOW
#include "course/CourseModels.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screenshot.h"
#include "support/RenderTestSupport.h"
#include "skier/SkierModels.h"
#include "support/TestEngine.h"

#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace sl {
namespace {

constexpr int kW = 270, kH = 480;
// The play scene's framing: height above the snow, distance downhill of the skier, tilt from the
// snow's normal, field of view during a run.
constexpr float kHeight = 20, kDownhill = 23.5f, kTilt = 37, kFieldOfView = 50;
// The scene's lens and its focus distances (lens metres): sharp during a run, fully blurred after a
// crash.
constexpr float kAperture = 2.8f, kFocalLength = 60, kFocusRun = 4, kFocusGameOver = 0.1f;

// Bands of the picture, as fractions of its height from the top: the far slope above the skier, the
// skier with the snow around it, and the near snow at the bottom.
struct Band {
    const char* name;
    float top, bottom;
};
constexpr Band kFar{"far slope", 0.0f, 0.12f};
constexpr Band kSkier{"skier", 0.17f, 0.32f};
constexpr Band kNear{"near snow", 0.72f, 1.0f};

class DepthOfFieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!gl.Open(kW, kH, why)) GTEST_SKIP() << why;
        // Edge smoothing would soften the reference pictures too.
        gl.renderer->SetAntialiasing(GLRenderer::Antialiasing::None);
        gl.renderer->SetRenderScale(1);
        e.engine->screenWidth = gl.window->drawableWidth();
        e.engine->screenHeight = gl.window->drawableHeight();
        Scene& s = e->activeScene();
        e->Build([&] {
            const float tilt = glm::radians(kTilt);
            GameObject& cam = s.CreateObject("Camera");
            cam.transform().SetPosition({0, -kDownhill, -kHeight});
            cam.transform().SetRotation(LookRotation({0, std::sin(tilt), std::cos(tilt)}, {0, 1, 0}));
            camera = &cam.AddComponent<Camera>();
            camera->fieldOfView = kFieldOfView;
            camera->farClip = 150;
            for (int i = 0; i < 3; ++i) {
                GameObject& ground = s.CreateObject("Ground");
                ground.transform().SetPosition({0, kModelSegmentLength * float(i - 1), 0});
                ground.AddComponent<MeshRenderer>().mesh = GroundSegmentModel(60, kModelSegmentLength, 3 + i);
            }
            // Rows of pines and rocks from the near snow up to the far slope, so each band has edges.
            for (int row = 0; row < 12; ++row) {
                float y = -18.0f + 3.0f * float(row);
                for (int col = 0; col < 7; ++col) {
                    float x = -12.0f + 4.0f * float(col) + float(row % 2) * 2.0f;
                    if (std::abs(x) < 2.5f && std::abs(y) < 3) continue; // room for the skier
                    GameObject& o = s.CreateObject("Obstacle");
                    o.transform().SetPosition({x, y, 0});
                    o.AddComponent<MeshRenderer>().mesh =
                        (row + col) % 3 ? TreeModel(row % 3) : RockModel(col);
                }
            }
            GameObject& skier = s.CreateObject("Skier");
            skier.AddComponent<MeshRenderer>().mesh = SkierModel(0);
        });
        profile.aperture = kAperture;
        profile.focalLength = kFocalLength;
        gl.renderer->postProfile = [this] { return &profile; };
    }
    // The picture with the volume off (a run), or on at `focus`.
    test::Picture Draw(bool volume, float focus = kFocusRun) {
        profile.volumeEnabled = volume;
        profile.focusDistance = focus;
        gl.renderer->Render(*e);
        std::vector<uint8_t> px;
        gl.renderer->ReadPixels(px);
        return test::FromGL(px, gl.window->drawableWidth(), gl.window->drawableHeight());
    }
    // The picture with no depth of field and no haze at all.
    test::Picture DrawSharp() {
        float haze = gl.renderer->settings.hazeAmount;
        gl.renderer->settings.hazeAmount = 0;
        test::Picture p = Draw(false);
        gl.renderer->settings.hazeAmount = haze;
        return p;
    }
    static void Keep(const test::Picture& p, const char* name) { test::KeepPicture(p, name); }
    // Local contrast in a band: the mean squared Laplacian of the luma, high for crisp edges.
    static double Sharpness(const test::Picture& p, const Band& b) {
        auto luma = [&](int x, int y) {
            return double(glm::dot(p.At(x, y), glm::vec3(0.299f, 0.587f, 0.114f)));
        };
        int y0 = std::max(1, int(b.top * float(p.height))),
            y1 = std::min(p.height - 1, int(b.bottom * float(p.height)));
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 1; x < p.width - 1; ++x) {
                double l = 4 * luma(x, y) - luma(x - 1, y) - luma(x + 1, y) - luma(x, y - 1) - luma(x, y + 1);
                sum += l * l;
            }
        return sum / double((y1 - y0) * (p.width - 2));
    }
    test::DrawingContext gl;
    test::TestEngine e;
    Camera* camera = nullptr;
    PostProfile profile;
};

TEST_F(DepthOfFieldTest, ARunKeepsTheSkierSharpAndSoftensOnlyTheFarSlope) {
    // The haze is laid on by the edge filter where it runs, by a pass of its own otherwise.
    using AA = GLRenderer::Antialiasing;
    for (AA mode : {AA::None, AA::EdgeFilter}) {
        SCOPED_TRACE(mode == AA::None ? "no edge smoothing" : "edge filter");
        gl.renderer->SetAntialiasing(mode);
        test::Picture sharp = DrawSharp();
        test::Picture run = Draw(false);
        test::Picture blurInStarts = Draw(true, kFocusRun);
        Keep(run, mode == AA::None ? "dof-run.png" : "dof-run-edges.png");
        for (const Band& b : {kFar, kSkier, kNear})
            ASSERT_GT(Sharpness(sharp, b), 1e-4) << b.name << " has no edges to judge";
        // The skier and the near snow as crisp as with no blur at all; the far slope a little softer.
        EXPECT_GT(Sharpness(run, kSkier), Sharpness(sharp, kSkier) * 0.95);
        EXPECT_GT(Sharpness(run, kNear), Sharpness(sharp, kNear) * 0.95);
        EXPECT_LT(Sharpness(run, kFar), Sharpness(sharp, kFar) * 0.8);
        EXPECT_GT(Sharpness(run, kFar), Sharpness(sharp, kFar) * 0.1)
            << "the far slope should soften only a little";
        // The game-over blur starts from the run's own picture, so switching the volume on shows no jump.
        for (const Band& b : {kFar, kSkier, kNear})
            EXPECT_NEAR(Sharpness(blurInStarts, b), Sharpness(run, b), Sharpness(run, b) * 0.1) << b.name;
    }
}

TEST_F(DepthOfFieldTest, TheGameOverFocusBlursEverythingAndComesInAsTheFocusEases) {
    test::Picture run = Draw(false);
    test::Picture blurred = Draw(true, kFocusGameOver);
    Keep(blurred, "dof-gameover.png");
    // Near snow, skier and far slope all go soft behind the panel.
    for (const Band& b : {kFar, kSkier, kNear})
        EXPECT_LT(Sharpness(blurred, b), Sharpness(run, b) * 0.35) << b.name;
    // The scene's blur-in eases the focus from the run's value to the game-over one: each step is
    // at least as soft as the one before, and the skier goes soft before the end.
    double before = Sharpness(run, kSkier) * 1.02;
    int softer = 0;
    for (float focus : {3.0f, 2.0f, 1.5f, 1.0f, 0.5f, kFocusGameOver}) {
        double s = Sharpness(Draw(true, focus), kSkier);
        EXPECT_LE(s, before * 1.02) << "focus " << focus;
        if (s < before * 0.9) ++softer;
        before = s;
    }
    EXPECT_GE(softer, 3) << "the blur should come in over several steps of the ease, not at its end";
    // Midway the far slope, seen through a wider circle, is softer than the skier's surroundings.
    test::Picture midway = Draw(true, 1.5f);
    test::Picture sharp = DrawSharp();
    EXPECT_LT(Sharpness(midway, kFar) / Sharpness(sharp, kFar),
              Sharpness(midway, kSkier) / Sharpness(sharp, kSkier));
}

} // namespace
} // namespace sl
#endif
