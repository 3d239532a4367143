// The game-over blur end to end in the windowed game: the camera's blur call reaches the renderer
// through the camera's post-processing volume, and the world behind the panel goes soft.
#if SNOWLINE_HAS_WINDOW
#include "app/WindowApp.h"
#include "camera/CameraFollow.h"
#include "engine/render/Screenshot.h"
#include "engine/render/gl/GLRenderer.h"
#include "game/GameManager.h"
#include "support/RenderTestSupport.h"
#include "support/XvfbDisplay.h"
#include "skier/Player.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// The world shows between the top bar and the game-over panel; the interface itself stays sharp.
constexpr float kWorldTop = 0.1f;    // fraction of the picture's height
constexpr float kWorldBottom = 0.4f; // fraction of the picture's height

double Detail(const test::Picture& p) {
    double sum = 0;
    const int y0 = int(float(p.height) * kWorldTop), y1 = int(float(p.height) * kWorldBottom);
    for (int y = y0; y < y1; ++y)
        for (int x = 1; x < p.width; ++x)
            sum += glm::length(p.At(x, y) - p.At(x - 1, y));
    return sum / double(p.width * (y1 - y0));
}

TEST(GameOverBlur, TheCamerasBlurSoftensTheWorldAfterACrash) {
    std::string why;
    if (!test::XvfbDisplay::Ensure(why)) GTEST_SKIP() << why;
    setenv("ALSOFT_DRIVERS", "null", 0);
    test::TempDir dir;
    Options o;
    o.scene = "PlayScene";
    o.dataDir = dir.str();
    o.mute = true;
    o.width = 540;
    o.height = 960;
    // Start, then carve hard right until the skier leaves the course.
    o.inputFile = dir.File("crash.txt", "0.5 key space down\n0.6 key space up\n1.0 touch 1 began 460 600\n");
    WindowApp app(o);
    ASSERT_EQ(app.Open(), 0);
    app.paced = false;
    Engine& e = app.runner().engine();
    e.time.fixed = true;
    auto picture = [&] {
        app.renderer().Render(e);
        std::vector<uint8_t> px;
        app.renderer().ReadPixels(px);
        return test::FromGL(px, app.window().drawableWidth(), app.window().drawableHeight());
    };
    int64_t limit = 60 * 20;
    while (GameManager::Instance->state != GameState::levelGameOver && e.time.frameCount < limit)
        ASSERT_TRUE(app.Frame());
    ASSERT_EQ(GameManager::Instance->state, GameState::levelGameOver) << "no crash within 20 s";
    // The camera follows the skier's slide off the edge until it stops; the interface's own blur has
    // begun by then (1 s after the game is over) and is taken back for the sharp picture.
    Player* skier = e.FindObjectOfType<Player>();
    ASSERT_NE(skier, nullptr);
    for (int i = 0; i < 120 && skier->isEdgeSliding(); ++i)
        ASSERT_TRUE(app.Frame());
    ASSERT_FALSE(skier->isEdgeSliding());
    CameraFollow* camera = e.FindObjectOfType<CameraFollow>();
    ASSERT_NE(camera, nullptr);
    camera->resetUIBlur();
    app.Frame();
    test::Picture sharp = picture();
    camera->setUIBlur();
    for (int i = 0; i < 75; ++i) // the blur-in lasts 1 s
        app.Frame();
    test::Picture blurred = picture();
    if (std::string keep = test::PictureFolder(); !keep.empty()) {
        std::vector<uint8_t> px;
        app.renderer().ReadPixels(px);
        std::string err;
        WritePng(keep + "/gameover-blur.png", blurred.width, blurred.height, px, err);
    }
    EXPECT_LT(Detail(blurred), Detail(sharp) * 0.7)
        << "sharp " << Detail(sharp) << " blurred " << Detail(blurred);
}

} // namespace
} // namespace sl
#endif
