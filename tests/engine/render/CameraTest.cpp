// Which camera the renderer draws from: the enabled main camera of the active scene.
#include "engine/render/Camera.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Camera::main() is asked again after each change to the scene, and its answer must follow at once
// when a camera is disabled or its object hidden, and come back when that is undone. A second
// camera, made first but not marked main, must be passed over. Destruction is checked after a
// frame has run.
TEST(Camera, MainIsTheEnabledMainCameraOfTheActiveScene) {
    test::TestEngine e;
    EXPECT_EQ(Camera::main(), nullptr);
    Camera *side = nullptr, *play = nullptr;
    e->Build([&] {
        side = &e->activeScene().CreateObject("Side").AddComponent<Camera>();
        side->isMain = false;
        play = &e->activeScene().CreateObject("Main").AddComponent<Camera>();
    });
    EXPECT_EQ(Camera::main(), play);
    play->SetEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr) << "a disabled camera draws nothing";
    play->SetEnabled(true);
    play->gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr) << "nor does one on a hidden object";
    play->gameObject().SetActive(true);
    EXPECT_EQ(Camera::main(), play);
    e->Destroy(play->gameObject());
    e.Frames(1);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST(Camera, ACameraLookedUpWhileItsSceneIsBuiltIsFound) {
    test::TestEngine e;
    Camera* seen = nullptr;
    e->Build([&] {
        Camera& c = e->activeScene().CreateObject("Main").AddComponent<Camera>();
        seen = Camera::main(); // not woken yet
        EXPECT_EQ(seen, &c);
    });
    // Fails if the build callback never ran, in which case the check inside it would have been
    // skipped unnoticed.
    EXPECT_NE(seen, nullptr);
}

} // namespace
} // namespace sl
