// The play scene's framing on a phone's portrait screen, from the real camera's projection of the
// real skier model: how tall the skier stands, where it rides, and how much of the course ahead shows
// at the top speed, through every framing a run eases into (run start, hazard waves, their end).
#include "camera/CameraFollow.h"

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/GameManager.h"
#include "scenes/PlayWorld.h"
#include "skier/Player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>

namespace sl {
namespace {

using test::PlayWorld;

constexpr float kPortraitAspect = 540.0f / 960.0f;
constexpr float kLookAhead = 1.4f; // seconds of the course ahead that must stay on screen

glm::mat4 ViewProj(const Camera& cam) {
    const Transform& t = cam.transform();
    glm::vec3 p = t.position(), forward = t.rotation() * glm::vec3(0, 0, 1),
              up = t.rotation() * glm::vec3(0, 1, 0);
    return glm::perspectiveLH_NO(glm::radians(cam.fieldOfView), kPortraitAspect, cam.nearClip, cam.farClip) *
           glm::lookAtLH(p, p + forward, up);
}

glm::vec3 Ndc(const glm::mat4& vp, glm::vec3 world) {
    glm::vec4 c = vp * glm::vec4(world, 1);
    return glm::vec3(c) / c.w;
}

// The skier's projected bounds along the screen's height: lowest and highest NDC y of its model.
glm::vec2 SkierScreenSpan(const glm::mat4& vp, GameObject& skier) {
    glm::vec2 span(1e9f, -1e9f);
    for (Transform* child : skier.transform().children()) {
        MeshRenderer* r = child->gameObject().GetComponent<MeshRenderer>();
        if (!r || !r->mesh || !child->gameObject().activeInHierarchy()) continue;
        const glm::mat4& model = child->localToWorld();
        for (const Vertex& v : r->mesh->vertices) {
            float y = Ndc(vp, glm::vec3(model * glm::vec4(v.position, 1))).y;
            span = {std::min(span.x, y), std::max(span.y, y)};
        }
    }
    return span;
}

TEST(CameraFraming, TheSkierStandsSixToNinePercentTallInTheUpperViewWithTheCourseAheadOnScreen) {
    // A real start, then a straight ride at the top speed (the skier's own steering out) long enough
    // for the hazard waves to widen and narrow the view.
    PlayWorld w(7, "0.5 key space down\n0.6 key space up\n");
    w.Seconds(1.5);
    ASSERT_EQ(w.gm().state, GameState::levelPlay) << "the run did not start";
    CameraFollow& cam = w.camera();
    w.Seconds(2.5); // the run-start easing settles
    w.BeginRide();
    constexpr float kPace = Player::kTopSpeed / 60.0f;
    float lowest = 1, highest = 0, widest = 0, topmost = -1, bottommost = 1;
    int runFramings = 0;
    for (int sample = 0; sample < 120; ++sample) {
        w.RideFrames(20, kPace);
        const glm::mat4 vp = ViewProj(*cam.mainCamera);
        widest = std::max(widest, cam.mainCamera->fieldOfView);
        glm::vec2 span = SkierScreenSpan(vp, w.skier());
        ASSERT_LT(span.x, span.y) << "no skier model drawn";
        float height = (span.y - span.x) / 2; // of the screen's height
        lowest = std::min(lowest, height);
        highest = std::max(highest, height);
        SCOPED_TRACE("field of view " + std::to_string(cam.mainCamera->fieldOfView));
        EXPECT_GE(height, 0.06f);
        EXPECT_LE(height, 0.09f);
        // Above the middle with its head well below the top bar, so what comes from uphill shows.
        float middle = (span.x + span.y) / 2;
        topmost = std::max(topmost, middle);
        bottommost = std::min(bottommost, middle);
        EXPECT_GT(middle, -0.12f) << "the skier sank to the middle of the view";
        EXPECT_LT(span.y, 0.7f) << "no room above the skier";
        // In the run's own framing the snow the skier reaches in the next 1.4 s at the top speed is
        // on screen; a hazard wave's framing trades some of it for the slope behind.
        if (std::abs(cam.mainCamera->fieldOfView - 50) <= CameraFollow::kEaseDeadBand) {
            glm::vec3 feet = w.skier().transform().position();
            glm::vec3 ahead = Ndc(vp, feet - glm::vec3(0, Player::kTopSpeed * kLookAhead, 0));
            EXPECT_GT(ahead.y, -1.0f) << "the course ahead is below the bottom edge";
            ++runFramings;
        }
    }
    EXPECT_GT(runFramings, 20);
    EXPECT_GT(widest, 60.0f) << "no hazard wave widened the view during the ride";
    RecordProperty("skier_height_min_percent", std::to_string(lowest * 100));
    RecordProperty("skier_height_max_percent", std::to_string(highest * 100));
    std::printf(
        "skier height %.1f..%.1f %% of the screen, its middle %.2f..%.2f of the height from the top\n",
        double(lowest * 100), double(highest * 100), double(0.5f - topmost / 2),
        double(0.5f - bottommost / 2));
}

TEST(CameraFraming, TheViewLooksUpTheSlopeTiltedAwayFromTheSnowsNormal) {
    PlayWorld w;
    const Transform& lens = w.camera().mainCamera->transform();
    glm::vec3 forward = lens.rotation() * glm::vec3(0, 0, 1);
    // Into the snow is +Z; uphill is +Y.
    float tilt = glm::degrees(std::acos(std::clamp(forward.z, -1.0f, 1.0f)));
    EXPECT_GE(tilt, 25.0f);
    EXPECT_LE(tilt, 45.0f);
    EXPECT_GT(forward.y, 0.0f) << "the camera looks downhill";
    EXPECT_NEAR(forward.x, 0.0f, 1e-5f);
    // The camera sits downhill of the skier and above the snow.
    glm::vec3 rel = lens.position() - w.skier().transform().position();
    EXPECT_LT(rel.y, 0.0f);
    EXPECT_LT(rel.z, 0.0f);
}

} // namespace
} // namespace sl
