// What the play scene holds and how its pieces are wired: the skier and its camera, the course
// start, the ground and its open edges, the hazard holders, the effects on the camera.
#include "camera/CameraFollow.h"
#include "camera/DepthTexture.h"
#include "camera/FollowSkier.h"
#include "camera/PostVolume.h"
#include "course/CourseBuilder.h"
#include "course/GroundSegmentHolder.h"
#include "course/MoveTerrainWithCamera.h"
#include "course/SpawnGround.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "game/GameManager.h"
#include "game/Layers.h"
#include "game/Progress.h"
#include "online/LeaderBoard.h"
#include "scenes/PlayWorld.h"
#include "skier/Player.h"
#include "ui/UIPlayScene.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

using test::PlayWorld;

TEST(PlayScene, TheSkierAndItsCamerasAreWiredToEachOther) {
    PlayWorld w;
    Engine& e = w.e();
    ASSERT_NE(GameManager::Instance, nullptr);
    GameObject* skier = e.FindWithTag("Player");
    ASSERT_NE(skier, nullptr);
    Player* player = skier->GetComponent<Player>();
    ASSERT_NE(player, nullptr);
    CameraFollow& cam = w.camera();
    EXPECT_EQ(player->cameraController, &cam);
    EXPECT_EQ(cam.player, skier);
    UIPlayScene* screens = e.FindObjectOfType<UIPlayScene>();
    ASSERT_NE(screens, nullptr);
    EXPECT_EQ(screens->playerController, player);
    EXPECT_TRUE(Progress::RunScored.HasLive()) << "the leaderboard hears of the runs to score";

    // The main camera renders depth and carries the depth-of-field volume.
    Camera* main = Camera::main();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(cam.mainCamera, main);
    EXPECT_EQ(main->depthTextureMode, Camera::DepthTextureMode::Depth);
    ASSERT_NE(cam.ppVolume, nullptr);
    EXPECT_NE(cam.ppVolume->profile, nullptr);
    // The camera hangs above the snow and downhill of the skier.
    EXPECT_LT(cam.offset.y, 0);
    EXPECT_LT(cam.offset.z, 0);

    FollowSkier* follower = e.FindObjectOfType<FollowSkier>();
    ASSERT_NE(follower, nullptr);
    EXPECT_EQ(follower->player, skier);
    MoveTerrainWithCamera* terrain = e.FindObjectOfType<MoveTerrainWithCamera>();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->cam, &cam.gameObject());
    EXPECT_NE(e.FindObjectOfType<GroundSegmentHolder>(), nullptr);
}

TEST(PlayScene, TheHazardHoldersWaitOffTheCourse) {
    PlayWorld w;
    for (const char* tag : {"avalanche", "jeti"}) {
        GameObject* holder = w.e().FindWithTag(tag);
        ASSERT_NE(holder, nullptr) << tag;
        EXPECT_GT(holder->transform().position().y, 100) << tag;
    }
}

TEST(PlayScene, TheFirstTriggerBelowTheSkierIsOnTheLowestPieceOfTheStart) {
    PlayWorld w;
    float skierY = w.skier().transform().position().y;
    SpawnGround* first = nullptr;
    float lowestPiece = 1e9f;
    for (auto& o : w.e().activeScene().objects()) {
        if (o->name().rfind("StartStretch_", 0) == 0)
            lowestPiece = std::min(lowestPiece, o->transform().position().y);
        if (auto* s = o->GetComponent<SpawnGround>()) {
            float y = s->transform().position().y;
            if (y < skierY && (!first || y > first->transform().position().y)) first = s;
        }
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->transform().parent()->position().y, lowestPiece);
    // Its first child is the respawn point.
    ASSERT_GT(first->transform().childCount(), 0u);
    EXPECT_EQ(first->transform().GetChild(0)->gameObject().name(), "RespawnPoint");
    EXPECT_EQ(first->gameObject().tag(), "SpawnGround");
}

// Probes the ground the way the skier does: a ray into the snow against the ground layer.
bool GroundAt(Engine& e, float x, float y) {
    return e.physics().Raycast({x, y, kSnowZ}, {0, 0, 1}, 1.5f, LayerBit(layers::Ground));
}

TEST(PlayScene, GroundCoversTheCourseAndStopsAtItsEdges) {
    PlayWorld w;
    w.BeginRide();
    w.RideToSpawns(3);
    w.Frames(1);
    float y0 = w.skier().transform().position().y;
    struct Case {
        float x, dy;
        bool ground;
    };
    const Case cases[] = {
        {0, 0, true},      {11.5f, 0, true},   {-11.5f, 0, true}, {0, -60, true},    {6, -100, true},
        {12.5f, 0, false}, {-12.5f, 0, false}, {20, -30, false},  {-30, -60, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroundAt(w.e(), c.x, y0 + c.dy), c.ground) << "x " << c.x << " dy " << c.dy;

    // Beyond the edges there is scenery to see, on every segment on the course.
    int sceneryShown = 0;
    for (auto& o : w.e().persistentScene().objects())
        if (o->name() == "Scenery" && o->activeInHierarchy())
            if (auto* r = o->GetComponent<MeshRenderer>(); r && r->mesh && !r->mesh->vertices.empty())
                ++sceneryShown;
    EXPECT_GE(sceneryShown, 2);
}

TEST(PlayScene, CourseObjectsAreVisible) {
    PlayWorld w;
    w.BeginRide();
    w.RideToSpawns(14); // into the avalanche wave, with random trees
    int trees = 0, gems = 0, snow = 0;
    for (auto& o : w.e().persistentScene().objects()) {
        if (!o->activeInHierarchy()) continue;
        auto* r = o->GetComponent<MeshRenderer>();
        bool shown = r && r->enabled() && r->mesh && !r->mesh->vertices.empty();
        if (o->tag() == "Obstacle") trees += shown;
        if (o->tag() == "Gem") gems += shown;
        if (o->name() == "Snow") snow += shown;
    }
    EXPECT_GT(trees, 0);
    EXPECT_GT(gems, 0);
    EXPECT_GE(snow, 2);
}

TEST(PlayScene, TheDepthOfFieldProfileIsOneAssetAcrossReloads) {
    PlayWorld w;
    PostProfile* first = w.camera().ppVolume->profile.get();
    w.camera().setUIBlur();
    w.Seconds(1.2);
    float blurred = first->focusDistance;
    w.e().LoadScene("PlayScene");
    w.Frames(2);
    PostProfile* second = w.camera().ppVolume->profile.get();
    EXPECT_EQ(first, second);
    // Changed in place: the new scene starts with what the last one left, until its reset.
    EXPECT_EQ(second->focusDistance, blurred);
}

} // namespace
} // namespace sl
