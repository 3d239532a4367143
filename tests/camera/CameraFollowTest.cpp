// The follow camera in the real play scene: the eased field of view and height with their end
// values, following and holding still by game state, the game-over blur, and the recycling of the
// course that has passed out of view.
#include "camera/CameraFollow.h"

#include "camera/PostVolume.h"
#include "course/CourseBuilder.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObjectPool.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "game/GameManager.h"
#include "scenes/PlayWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <map>

namespace sl {
namespace {

using test::PlayWorld;

constexpr float kBand = CameraFollow::kEaseDeadBand;
constexpr float kFrame = 1.0f / 60.0f;

TEST(SmoothDamp, ReachesTheTargetWithoutPassingIt) {
    struct Case {
        float from, to, smooth;
    };
    const Case cases[] = {{60, 32, 1.8f}, {32, 50, 0.8f}, {50, 61, 1.75f}, {-13, -14, 1.75f}, {0, 0, 1}};
    for (const Case& c : cases) {
        float v = c.from, rate = 0;
        for (int i = 0; i < 60 * 20; ++i) {
            float before = v;
            v = CameraFollow::SmoothDamp(v, c.to, rate, c.smooth, kFrame);
            // Monotonic toward the target, never beyond it.
            if (c.to >= c.from) {
                ASSERT_GE(v, before);
                ASSERT_LE(v, c.to);
            } else {
                ASSERT_LE(v, before);
                ASSERT_GE(v, c.to);
            }
        }
        EXPECT_NEAR(v, c.to, 1e-3f) << c.from << " -> " << c.to;
    }
}

TEST(SmoothDamp, AStepThatWouldPassTheTargetLandsOnItAndStops) {
    float rate = 50; // moving fast toward the target
    float v = CameraFollow::SmoothDamp(9.9f, 10, rate, 0.1f, 1.0f);
    EXPECT_EQ(v, 10.0f);
    EXPECT_EQ(rate, 0.0f);
    // A zero smooth time is treated as a tiny one, not a division by zero.
    rate = 0;
    v = CameraFollow::SmoothDamp(0, 10, rate, 0, kFrame);
    EXPECT_TRUE(std::isfinite(v) && std::isfinite(rate));
    EXPECT_NEAR(v, 10.0f, 1e-3f);
}

struct CameraWorld {
    PlayWorld w;
    CameraFollow& cam = w.camera();
    float fov() { return cam.mainCamera->fieldOfView; }
    // Lets the start framing settle first.
    CameraWorld() { w.Seconds(8); }
};

TEST(CameraFollowEase, TheStartScreenFramingIsCloseAndLow) {
    PlayWorld w;
    CameraFollow& cam = w.camera();
    EXPECT_EQ(cam.desiredFOV, 32);
    EXPECT_FLOAT_EQ(cam.smoothTime, 1.8f);
    EXPECT_EQ(cam.desiredYOffset, -13);
    // The scene's base offset lies farther downhill, so the start framing brings the camera closer.
    EXPECT_LT(cam.startYOffset, -13 - 2 * kBand);
    w.Seconds(8);
    EXPECT_LE(std::abs(cam.mainCamera->fieldOfView - 32), kBand);
    EXPECT_LE(std::abs(cam.offset.y + 13), kBand);
}

TEST(CameraFollowEase, EachMomentOfARunEndsWithinTheDeadBandOfItsTargets) {
    struct Case {
        const char* moment;
        std::function<void(CameraFollow&)> apply;
        float fov, height;
    };
    constexpr float kBase = 1; // stands for the scene's base height, `startYOffset`
    const Case cases[] = {
        {"run start", [](CameraFollow& c) { c.setDesiredFOV(50, 0.8f), c.resetOffsetY(); }, 50, kBase},
        {"hazard", [](CameraFollow& c) { c.setDesiredFOV(61, 1.75f), c.setOffsetYDesired(); }, 61, -14},
        {"custom height", [](CameraFollow& c) { c.setDesiredFOV(61, 1.75f), c.setOffsetYCustom(-18); }, 61,
         -18},
        {"game over", [](CameraFollow& c) { c.setDesiredFOV(50, 1.75f), c.resetOffsetY(); }, 50, kBase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        CameraWorld cw;
        c.apply(cw.cam);
        cw.w.Seconds(12);
        float fov = cw.fov(), height = cw.cam.offset.y;
        float target = c.height == kBase ? cw.cam.startYOffset : c.height;
        EXPECT_LE(std::abs(fov - c.fov), kBand);
        EXPECT_LE(std::abs(height - target), kBand);
        EXPECT_EQ(height, cw.cam.currentYOffset);
        // Settled: nothing moves any more.
        cw.w.Seconds(1);
        EXPECT_EQ(cw.fov(), fov);
        EXPECT_EQ(cw.cam.offset.y, height);
    }
}

TEST(CameraFollowEase, TheHeightMovesOnlyWhileTheFieldOfViewDoes) {
    CameraWorld cw;
    float height = cw.cam.offset.y;
    cw.cam.setOffsetYCustom(-20);
    cw.w.Seconds(3);
    EXPECT_EQ(cw.cam.offset.y, height) << "a height target alone moves nothing";
    cw.cam.setDesiredFOV(50, 1.75f);
    cw.w.Frames(10);
    EXPECT_LT(cw.cam.offset.y, height);
}

TEST(CameraFollowPosition, FollowsWithoutSmoothingAndHoldsStillAfterTheRun) {
    PlayWorld w;
    CameraFollow& cam = w.camera();
    Transform& skier = w.skier().transform();
    auto expected = [&] { return skier.position() + cam.offset; };
    w.BeginRide();
    w.RideFrames(30);
    EXPECT_EQ(cam.transform().position(), expected());

    for (GameState over : {GameState::levelGameOver, GameState::levelFinished}) {
        w.gm().UpdateGameState(over);
        w.Frames(1);
        glm::vec3 held = cam.transform().position();
        w.RideFrames(20);
        EXPECT_EQ(cam.transform().position(), held) << int(over);
        // Back to the start screen of a respawn: at the skier again in the next frame.
        w.gm().UpdateGameState(GameState::levelIdle);
        w.Frames(1);
        EXPECT_EQ(cam.transform().position(), expected());
    }
}

struct BlurWorld : CameraWorld {
    PostProfile& profile() { return *cam.ppVolume->profile; }
};

TEST(CameraFollowBlur, BlurInThenRewindThenResetToSharp) {
    BlurWorld b;
    ASSERT_NE(b.cam.ppVolume, nullptr);
    b.cam.setUIBlur();
    EXPECT_TRUE(b.profile().volumeEnabled);
    EXPECT_EQ(b.profile().focusDistance, CameraFollow::kFocusSharp);
    b.w.Seconds(0.5);
    EXPECT_NEAR(b.profile().focusDistance, 4 + (0.1f - 4) * (0.5f - kFrame), 0.01f);
    b.w.Seconds(1.0);
    // The last blur step was taken below 1 s: not snapped to 0.1, within 3.9 frame times of it.
    float blurred = b.profile().focusDistance;
    EXPECT_GT(blurred, CameraFollow::kFocusBlurred);
    EXPECT_LE(blurred, CameraFollow::kFocusBlurred + 3.9f * kFrame + 1e-4f);

    b.cam.rewindUIBlur();
    b.w.Seconds(1.5);
    float rewound = b.profile().focusDistance;
    EXPECT_LT(rewound, CameraFollow::kFocusSharp);
    EXPECT_GE(rewound, CameraFollow::kFocusSharp - 3.9f * kFrame - 1e-4f);
    EXPECT_TRUE(b.profile().volumeEnabled);
    b.w.Seconds(0.6); // 2 s after the rewind began
    EXPECT_EQ(b.profile().focusDistance, CameraFollow::kFocusSharp);
    EXPECT_FALSE(b.profile().volumeEnabled);
    EXPECT_FALSE(b.cam.startLerpBlur);
    EXPECT_FALSE(b.cam.startLerpRewindBlur);
    EXPECT_EQ(b.cam.timeElapsedBlur, 0);

    // The trace carries the blur as values.
    auto events = test::Events(b.w.Trace(), "camera");
    ASSERT_FALSE(events.empty());
    float lowest = 10;
    for (const auto& j : events)
        lowest = std::min(lowest, j["focus"].get<float>());
    EXPECT_NEAR(lowest, blurred, 1e-4f);
    EXPECT_EQ(events.back()["focus"].get<float>(), 4.0f);
    EXPECT_EQ(events.back()["volume"].get<bool>(), false);
}

TEST(CameraFollowBlur, ASecondBlurAfterACompletedOneStaysSharp) {
    BlurWorld b;
    b.cam.setUIBlur();
    b.w.Seconds(1.5);
    b.cam.setUIBlur();
    b.w.Seconds(1.0);
    EXPECT_EQ(b.profile().focusDistance, CameraFollow::kFocusSharp);
    EXPECT_TRUE(b.profile().volumeEnabled);
}

TEST(CameraFollowBlur, BothFlagsInOneFrameAdvanceTwiceAndTheRewindWins) {
    BlurWorld b;
    b.cam.setUIBlur();
    b.cam.startLerpRewindBlur = true;
    b.w.Frames(3);
    EXPECT_NEAR(b.cam.timeElapsedBlur, 6 * kFrame, 1e-5f);
    // The rewind step is computed from the elapsed time before its own advance.
    EXPECT_NEAR(b.profile().focusDistance, 0.1f + 3.9f * 5 * kFrame, 1e-4f);
}

// --- recycling ---

// Where the top edge of the view meets the snow, in world Y.
float TopOfViewOnSnow(Camera& cam) {
    Transform& t = cam.transform();
    float half = glm::radians(cam.fieldOfView / 2);
    glm::vec3 dir = t.rotation() * glm::normalize(glm::vec3(0, std::tan(half), 1));
    glm::vec3 o = t.position();
    float s = (kSnowZ - o.z) / dir.z;
    return o.y + dir.y * s;
}

TEST(CameraRecycling, WhatPassesOutOfViewGoesBackAndNothingVisibleDoes) {
    PlayWorld w;
    CameraFollow& cam = w.camera();
    // The widest framing of a run, so the view reaches as far up the slope as it ever does.
    cam.setDesiredFOV(61, 0.2f);
    w.Seconds(2);
    w.BeginRide();
    ObjectPool& pool = w.pool();
    const Transform& rig = cam.transform();
    const Collider& volume = *cam.gameObject().GetComponent<Collider>();
    const char* keys[] = {"tree",  "seg_4",  "seg_5",  "seg_6",  "seg_7",  "seg_8",
                          "seg_9", "seg_10", "seg_11", "seg_12", "seg_13", "seg_14"};
    std::map<GameObject*, bool> wasActive;
    int segmentsBack = 0, treesBack = 0;
    float segmentHalf = 52.1f / 2;
    for (int frame = 0; frame < 60 * 75; ++frame) {
        w.RideFrames(1);
        float top = TopOfViewOnSnow(*cam.mainCamera);
        float skierY = w.skier().transform().position().y;
        float volumeTop = rig.position().y + volume.center.y + volume.size.y / 2;
        for (const char* key : keys) {
            bool tree = std::string(key) == "tree";
            for (GameObject* go : *pool.objectsOf(key)) {
                bool active = go->activeSelf();
                float lowest = go->transform().position().y - (tree ? 0.6f : segmentHalf);
                if (wasActive[go] && !active) {
                    // Returned this frame: wholly beyond the top edge of the view, uphill of the skier.
                    EXPECT_GT(lowest, top) << key;
                    EXPECT_GT(lowest, skierY);
                    ++(tree ? treesBack : segmentsBack);
                }
                // Nothing stays out once the recycling volume has gone past it.
                if (active) {
                    EXPECT_LT(lowest, volumeTop) << key << " left on the course";
                }
                wasActive[go] = active;
            }
        }
    }
    EXPECT_GE(w.spawns(), 35);
    EXPECT_GE(segmentsBack, w.spawns() - 4);
    EXPECT_GT(treesBack, 50);
}

TEST(CameraRecycling, TheTagOfWhatEntersTheVolumeNamesThePool) {
    struct Case {
        const char* tag;
        const char* key; // the pool the object is lent from; null: not pooled
        bool returned;
    };
    const Case cases[] = {
        {"Obstacle", "tree", true},     {"poolSeg_1", "seg_1", true},   {"poolSeg_10", "seg_10", true},
        {"poolSeg_14", "seg_14", true}, {"poolSeg_15", nullptr, false}, {"Obstacle", nullptr, false},
        {"tree", nullptr, false},       {"Gem", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        PlayWorld w;
        CameraFollow& cam = w.camera();
        Collider& volume = *cam.gameObject().GetComponent<Collider>();
        glm::vec3 inside = cam.transform().position() + volume.center;
        GameObject* go = nullptr;
        if (c.key) {
            go = w.pool().CreateFromCache(c.key);
        } else {
            w.e().Build([&] {
                go = &w.e().activeScene().CreateObject("Stranger");
                Collider& col = go->AddComponent<Collider>();
                col.isTrigger = true;
            });
        }
        go->SetTag(c.tag);
        // Its own volume (a segment's lies at its downhill edge) goes inside the camera's.
        go->transform().SetPosition(inside - go->GetComponent<Collider>()->center);
        w.Frames(2);
        EXPECT_EQ(!go->activeSelf(), c.returned);
        if (c.key && c.returned) {
            EXPECT_EQ(w.pool().inUseCount(c.key), 0u);
        }
    }
}

} // namespace
} // namespace sl
