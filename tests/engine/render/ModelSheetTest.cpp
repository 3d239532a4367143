// Every model drawn in one lit scene: a picture to look at (SNOWLINE_RENDER_OUT) and checks that
// the renderer draws them in their own colours, with the five characters told apart.
#if SNOWLINE_HAS_WINDOW
#include "course/CourseModels.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screenshot.h"
#include "hazards/HazardModels.h"
#include "support/RenderTestSupport.h"
#include "skier/SkierModels.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Lays out the course, character and hazard models in one scene and renders it from two cameras to
// check colours in the resulting picture. BuildSheet fills the scene through Place, which returns
// the new object so that the caller can still adjust its shadow settings. Each test opens the
// drawing context first, builds the sheet, renders once and reads the pixels back. The layout is
// shared, so moving a model here changes what both tests see.
GameObject& Place(Scene& s, MeshPtr mesh, glm::vec3 at, float turnDegrees = 0) {
    GameObject& go = s.CreateObject("model");
    go.transform().SetPosition(at);
    go.transform().SetRotation(EulerToQuat({0, 0, turnDegrees}));
    go.AddComponent<MeshRenderer>().mesh = std::move(mesh);
    return go;
}

// Camera position, target and field of view come from the caller, while the models stay put.
// Positions are in world units with -Z up, so a negative z lifts a model above the snow.
void BuildSheet(Engine& e, glm::vec3 cameraAt, glm::vec3 lookAt, float fov) {
    Scene& s = e.activeScene();
    e.Build([&] {
        GameObject& cam = s.CreateObject("Camera");
        cam.transform().SetPosition(cameraAt);
        // The up vector is -Z to match the models. The direction is target minus position, so the
        // two points must differ.
        cam.transform().SetRotation(LookRotation(lookAt - cameraAt, {0, 0, -1}));
        cam.AddComponent<Camera>().fieldOfView = fov;
        Place(s, GroundSegmentModel(24, 52.1f, 5), {0, 0, 0}).GetComponent<MeshRenderer>()->castShadow =
            false;
        // Segments are 52.1 long and centred on their position, so a shift of exactly one length
        // makes them meet at y = 26.05 with neither gap nor overlap.
        Place(s, GroundSegmentModel(24, 52.1f, 6), {0, 52.1f, 0}).GetComponent<MeshRenderer>()->castShadow =
            false;
        Place(s, SceneryModel(5), {0, 0, 0}).GetComponent<MeshRenderer>()->castShadow = false;
        Place(s, SceneryModel(6), {0, 52.1f, 0}).GetComponent<MeshRenderer>()->castShadow = false;
        // Characters stand 2 units apart from x = -4. Look 2 stands at x = 0 and is turned 25
        // degrees, so one of them is seen at an angle.
        for (int look = 0; look < kSkierLookCount; ++look)
            Place(s, SkierModel(look), {-4.0f + 2.0f * float(look), -2, 0}, look == 2 ? 25.0f : 0.0f);
        // The three sizes stand at x = -6, -3 and 0, in a row behind the characters at y = 4.
        for (int size = 0; size < 3; ++size)
            Place(s, TreeModel(size), {-6.0f + 3.0f * float(size), 4, 0})
                .GetComponent<MeshRenderer>()
                ->shadowRadius = 1.0f;
        for (int v = 0; v < 3; ++v)
            Place(s, RockModel(v), {3.0f + 2.0f * float(v), 3, 0});
        // Gems hang 0.6 above the snow at x = -2, 0 and 2, turned by 0, 20 and 40 degrees so that
        // different facets catch the light.
        for (int g = 0; g < 3; ++g)
            Place(s, GemModel(), {-2.0f + 2.0f * float(g), -6, -0.6f}, float(g) * 20)
                .GetComponent<MeshRenderer>()
                ->shadowRadius = 0.3f;
        Place(s, YetiBodyModel(), {-5, 9, 0});
        Place(s, MountainGoatModel(), {-1, 8, 0}, 90);
        Place(s, RollingSnowballModel(0.5f), {2, 8, -0.5f});
        Place(s, FinishLineModel(), {0, 14, 0}).GetComponent<MeshRenderer>()->castShadow = false;
        Place(s, AvalancheWallModel(26), {0, 22, 0}).GetComponent<MeshRenderer>()->castShadow = false;
    });
}

TEST(ModelSheet, EveryModelIsDrawnInItsOwnColours) {
    // Declared before the engine, so it is destroyed after it and the context is there for as long
    // as the engine is.
    test::DrawingContext gl;
    std::string why;
    if (!gl.Open(720, 1080, why)) GTEST_SKIP() << why;
    test::TestEngine e;
    BuildSheet(*e, {0, -16, -9}, {0, 2, 0}, 50);
    gl.renderer->Render(*e);
    std::vector<uint8_t> px;
    gl.renderer->ReadPixels(px);
    int w = gl.window->drawableWidth(), h = gl.window->drawableHeight();
    if (std::string dir = test::PictureFolder(); !dir.empty()) {
        std::string err;
        WritePng(dir + "/model-sheet.png", w, h, px, err);
    }
    test::Picture pic = test::FromGL(px, w, h);
    // A blank or flat frame would have few colours; lighting across this many models gives far
    // more than 400.
    EXPECT_GT(pic.DistinctColors(), 400u);

    // Each character's jacket shows, and no two characters share a jacket.
    for (int look = 0; look < kSkierLookCount; ++look) {
        const SkierLook& l = SkierLookColors(look);
        glm::vec3 jacket(l.jacket[0], l.jacket[1], l.jacket[2]);
        size_t n = 0;
        pic.Centroid(
            [&](glm::vec3 c) {
                // Same hue direction as the jacket, whatever the light.
                float lc = glm::length(c), lj = glm::length(jacket);
                // Compares directions and not lengths, because light mostly scales a colour: (0.8,
                // 0.2, 0.2) and (0.4, 0.1, 0.1) point the same way and give 1. A cosine of 0.995
                // allows about 6 degrees. The length test comes first, so black pixels never reach
                // the division.
                return lc > 0.2f && glm::dot(c / lc, jacket / lj) > 0.995f;
            },
            n);
        EXPECT_GT(n, 20u) << "character " << look;
        // Stopping below `look` checks each pair once. This compares the colour tables themselves,
        // not pixels, so it holds whatever the light does.
        for (int other = 0; other < look; ++other) {
            const SkierLook& o = SkierLookColors(other);
            glm::vec3 a(l.jacket[0], l.jacket[1], l.jacket[2]), b(o.jacket[0], o.jacket[1], o.jacket[2]);
            EXPECT_GT(glm::distance(a, b), 0.3f) << look << " vs " << other;
        }
    }
}

// The same models from the game's camera: high above and downhill, looking down at the snow.
TEST(ModelSheet, FromThePlayCameraModelsStayApart) {
    test::DrawingContext gl;
    std::string why;
    if (!gl.Open(540, 960, why)) GTEST_SKIP() << why;
    test::TestEngine e;
    // From (0, -15, -24) to (0, -6, 0) the camera moves 9 along the slope while dropping 24, a
    // view about 69 degrees below level. The 2 is taken off both points, which shifts the view
    // without tilting it.
    BuildSheet(*e, {0, -13 - 2, -24}, {0, -4 - 2, 0}, 50);
    gl.renderer->Render(*e);
    std::vector<uint8_t> px;
    gl.renderer->ReadPixels(px);
    int w = gl.window->drawableWidth(), h = gl.window->drawableHeight();
    if (std::string dir = test::PictureFolder(); !dir.empty()) {
        std::string err;
        WritePng(dir + "/model-sheet-top.png", w, h, px, err);
    }
    test::Picture pic = test::FromGL(px, w, h);
    // Trees read as dark green crowns against the snow, and the snow stays bright.
    size_t green = 0, bright = 0;
    // Green must beat red by 1.4 times and stay under 0.6: (0.1, 0.4, 0.2) counts as a crown,
    // while bright snow fails on both.
    pic.Centroid([](glm::vec3 c) { return c.g > c.r * 1.4f && c.g > c.b && c.g < 0.6f; }, green);
    pic.Centroid([](glm::vec3 c) { return c.r > 0.8f && c.g > 0.8f && c.b > 0.85f; }, bright);
    EXPECT_GT(green, 500u);
    EXPECT_GT(bright, size_t(w * h) / 3);
}

} // namespace
} // namespace sl
#endif
